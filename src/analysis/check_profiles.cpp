/*
 * Holds one process-wide list of profiles behind a shared pointer and replaces it as a whole. The
 * new list is stored before the signal goes out, so a slot calling checkProfiles() already gets
 * it.
 */
#include "analysis/check_profiles.h"

#include <utility>

namespace {

std::shared_ptr<const std::vector<stratavue::rules::Profile>>& chosen()
{
    static std::shared_ptr<const std::vector<stratavue::rules::Profile>> profiles;
    return profiles;
}

} // namespace

const std::shared_ptr<const std::vector<stratavue::rules::Profile>>& checkProfiles()
{
    return chosen();
}

void setCheckProfiles(std::shared_ptr<const std::vector<stratavue::rules::Profile>> profiles)
{
    chosen() = std::move(profiles);
    emit checkProfilesNotifier().changed();
}

CheckProfilesNotifier& checkProfilesNotifier()
{
    static CheckProfilesNotifier notifier;
    return notifier;
}
