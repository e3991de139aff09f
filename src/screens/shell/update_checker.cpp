/*
 * Adapts the update service to the shell's checker interface: the real checker awaits the
 * service's check and turns a found update into an offer, and showOffer turns that offer back into
 * update info for the dialog, while the no-update checker never offers or shows anything.
 */
#include "screens/shell/update_checker.h"

#include "services/update_service.h"
#include "widgets/update_dialog.h"

UpdateChecker& UpdateChecker::real()
{
    static RealUpdateChecker checker;
    return checker;
}

QCoro::Task<std::optional<UpdateOffer>> RealUpdateChecker::checkForUpdate()
{
    auto check = UpdateService::instance().checkForUpdate();
    const UpdateInfo info = co_await std::move(check);
    if (!info.hasUpdate)
        co_return std::nullopt;
    // Offers built here are always marked not mandatory.
    co_return UpdateOffer{info.latestVersion, info.windowsUrl, info.changelog, false};
}

void RealUpdateChecker::showOffer(QWidget* parent, const UpdateOffer& offer)
{
    UpdateDialog::showFor(parent, UpdateInfo{true, offer.version, offer.downloadUrl, offer.notes});
}

QCoro::Task<std::optional<UpdateOffer>> NoUpdateChecker::checkForUpdate()
{
    co_return std::nullopt;
}

void NoUpdateChecker::showOffer(QWidget*, const UpdateOffer&) {}
