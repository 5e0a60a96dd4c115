/*
 * Hands out the progress object for a piece of work: one from the installed maker or, with none
 * installed, a silent one that runs the work on the calling thread.
 */
#include "analysis/progress.h"

#include <utility>

namespace {

class Unshown final : public Progress {
public:
    void folderWalked(const std::string&, std::size_t) override { }
    void documentRead(std::size_t) override { }
    bool stopped() const override { return false; }
    bool aside(
        const char*, const char*, std::size_t, const std::function<void(Aside)>& work) override
    {
        const std::atomic<bool> stop { false };
        std::atomic<std::size_t> done { 0 };
        work({ stop, done });
        return true;
    }
    void turn() override { }
};

std::function<std::unique_ptr<Progress>()>& installed()
{
    // Being local, it is built on first use, so a maker can be installed even during static
    // initialisation.
    static std::function<std::unique_ptr<Progress>()> make;
    return make;
}

} // namespace

std::unique_ptr<Progress> makeProgress()
{
    if (installed())
        return installed()();
    return std::make_unique<Unshown>();
}

void installProgress(std::function<std::unique_ptr<Progress>()> make)
{
    installed() = std::move(make);
}
