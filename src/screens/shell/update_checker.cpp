#include "screens/shell/update_checker.h"

UpdateChecker& UpdateChecker::real()
{
    static NoUpdateChecker checker;
    return checker;
}

QCoro::Task<std::optional<UpdateOffer>> NoUpdateChecker::checkForUpdate()
{
    co_return std::nullopt;
}

void NoUpdateChecker::showOffer(QWidget*, const UpdateOffer&) {}
