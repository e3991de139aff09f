#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

class QWidget;

// A newer version offered by the update feed.
struct UpdateOffer {
    QString version;
    QString downloadUrl;
    QString notes;
    bool mandatory = false;
};

// The background update check of the main layout. checkForUpdate answers the offer when a
// newer version exists and throws on any failure (the caller only logs it); showOffer opens the
// update dialog over parent, which a tap outside does not close.
class UpdateChecker {
public:
    virtual ~UpdateChecker() = default;
    virtual QCoro::Task<std::optional<UpdateOffer>> checkForUpdate() = 0;
    virtual void showOffer(QWidget* parent, const UpdateOffer& offer) = 0;

    // The program's checker.
    static UpdateChecker& real();
};

// The update service's feed and its dialog.
class RealUpdateChecker : public UpdateChecker {
public:
    QCoro::Task<std::optional<UpdateOffer>> checkForUpdate() override;
    void showOffer(QWidget* parent, const UpdateOffer& offer) override;
};

// Never offers anything (tests and benchmarks that must not reach the feed).
class NoUpdateChecker : public UpdateChecker {
public:
    QCoro::Task<std::optional<UpdateOffer>> checkForUpdate() override;
    void showOffer(QWidget* parent, const UpdateOffer& offer) override;
};
