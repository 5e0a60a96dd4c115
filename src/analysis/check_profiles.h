#pragma once

#include "analysis/rule_profiles.h"

#include <QObject>

#include <memory>
#include <vector>

// The profiles the window checks documents against: chosen in the window and
// read by the analysis and the Details window; none: nothing is checked.
const std::shared_ptr<const std::vector<stratavue::rules::Profile>>& checkProfiles();
// Replaces them and says so through checkProfilesNotifier().
void setCheckProfiles(std::shared_ptr<const std::vector<stratavue::rules::Profile>> profiles);

class CheckProfilesNotifier final : public QObject {
    Q_OBJECT

signals:
    void changed();
};
CheckProfilesNotifier& checkProfilesNotifier();
