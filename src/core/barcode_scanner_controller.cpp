/*
 * Keeps a process-wide list of live subscriptions and delivers emitted texts to them. Each
 * subscription adds itself when constructed and removes itself when destroyed. Because it is a
 * QObject child of its owner, deleting the owner ends it. emit trims the text, takes a snapshot of
 * the current subscribers as guarded pointers, and posts one zero-delay call that runs each
 * remaining subscriber's function in list order.
 */
#include "core/barcode_scanner_controller.h"

#include "core/log.h"

#include <QCoreApplication>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <exception>

namespace {
QList<BarcodeChannelSubscription*>& subscribers()
{
    static QList<BarcodeChannelSubscription*> list;
    return list;
}
}  // namespace

BarcodeChannelSubscription::BarcodeChannelSubscription(QObject* owner, std::function<void(const QString&)> fn)
    : QObject(owner), m_fn(std::move(fn))
{
    subscribers().append(this);
}

BarcodeChannelSubscription::~BarcodeChannelSubscription() { subscribers().removeAll(this); }

BarcodeChannelSubscription* BarcodeScannerController::subscribe(QObject* owner, std::function<void(const QString&)> fn)
{
    Q_ASSERT(owner);
    return new BarcodeChannelSubscription(owner, std::move(fn));
}

void BarcodeScannerController::emit(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    // The subscribers of this moment; one that goes before delivery is skipped.
    QList<QPointer<BarcodeChannelSubscription>> targets;
    for (BarcodeChannelSubscription* s : subscribers())
        targets.append(s);
    if (targets.isEmpty())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [targets, trimmed] {
        for (const QPointer<BarcodeChannelSubscription>& s : targets) {
            // A subscription deleted after the emit leaves its QPointer null, so it is skipped
            // instead of dereferenced.
            if (!s || !s->m_fn)
                continue;
            // One failing subscriber is logged and the loop goes on, so the rest still receive the
            // text.
            try {
                s->m_fn(trimmed);
            } catch (const std::exception& e) {
                logLine(QStringLiteral("Error al entregar un código escaneado: ") + QString::fromUtf8(e.what()));
            } catch (...) {
                logLine(QStringLiteral("Error al entregar un código escaneado."));
            }
        }
    });
}
