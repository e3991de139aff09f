/*
 * Builds an update prompt whose three states share one widget tree. The constructor builds every
 * section up front, and refresh() shows or hides them from two fields: m_isDownloading and
 * m_errorMessage. startUpdate() is the only code that changes those fields: it enters the
 * downloading state, feeds progress through setProgress(), and on failure returns to the offered
 * state with an error and a retry button. reject(), closeEvent() and keyPressEvent() each check
 * m_isDownloading so the dialog cannot be dismissed mid-download. showFor() is the usual entry
 * point; the dialog it opens deletes itself when closed.
 */
#include "widgets/update_dialog.h"

#include "widgets/kit.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

namespace {
// With autoDefault off, Enter in the dialog does not press the button that has focus. The variant
// property, a style hook, is only set when a name is given, as with the main update button, which
// passes nullptr.
QPushButton* actionButton(const QString& text, const QString& name, const char* variant)
{
    auto* b = new QPushButton(text);
    b->setObjectName(name);
    b->setMinimumHeight(38);
    b->setCursor(Qt::PointingHandCursor);
    b->setAutoDefault(false);
    if (variant)
        b->setProperty("variant", QString::fromLatin1(variant));
    return b;
}
}  // namespace

// Every section is created here, whatever the state. The calls at the end wire the buttons and run
// refresh() to pick the offered layout.
UpdateDialog::UpdateDialog(UpdateInfo info, QWidget* parent) : QDialog(parent), m_info(std::move(info))
{
    setObjectName(QStringLiteral("updateDialog"));
    setWindowTitle(QStringLiteral("Actualización Disponible"));
    setProperty("variant", QStringLiteral("dark"));
    setAttribute(Qt::WA_StyledBackground, true);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 22, 24, 18);
    col->setSpacing(12);
    auto* head = new QHBoxLayout;
    head->setSpacing(10);
    QLabel* icon = Kit::icon(Icons::update, 30, Tone::Primary, this);
    icon->setObjectName(QStringLiteral("updateIcon"));
    head->addWidget(icon);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    QLabel* title = Kit::label(QStringLiteral("Actualización Disponible"), AppTheme::titleLarge(), Tone::DarkText, this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    titles->addWidget(title);
    QLabel* version = Kit::label(QStringLiteral("Versión ") + m_info.latestVersion, AppTheme::bodyMedium(), Tone::DarkMuted, this);
    version->setObjectName(QStringLiteral("updateVersion"));
    titles->addWidget(version);
    head->addLayout(titles, 1);
    col->addLayout(head);

    // Offered: the changelog.
    m_offered = new QWidget(this);
    auto* offered = new QVBoxLayout(m_offered);
    offered->setContentsMargins(0, 0, 0, 0);
    offered->setSpacing(6);
    offered->addWidget(Kit::label(QStringLiteral("Novedades en esta versión:"), AppTheme::font(13, QFont::DemiBold), Tone::DarkText, m_offered));
    auto* scroll = new QScrollArea(m_offered);
    scroll->setObjectName(QStringLiteral("changelogScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A long changelog scrolls inside at most 150 px instead of stretching the dialog.
    scroll->setMaximumHeight(150);
    scroll->setProperty("variant", QStringLiteral("thinScroll"));
    auto* notesBox = Kit::frame(QStringLiteral("changelogBox"), "darkPanel");
    auto* notesCol = new QVBoxLayout(notesBox);
    notesCol->setContentsMargins(12, 10, 12, 10);
    QLabel* notes = Kit::label(m_info.changelog, AppTheme::bodyMedium(), Tone::DarkSoft, notesBox);
    notes->setObjectName(QStringLiteral("changelog"));
    notes->setWordWrap(true);
    notesCol->addWidget(notes);
    scroll->setWidget(notesBox);
    offered->addWidget(scroll);
    col->addWidget(m_offered);

    // Downloading: the bar and its percentage.
    m_downloading = new QWidget(this);
    auto* dl = new QVBoxLayout(m_downloading);
    dl->setContentsMargins(0, 0, 0, 0);
    dl->setSpacing(8);
    dl->addWidget(Kit::label(QStringLiteral("Descargando actualización..."), AppTheme::font(13, QFont::DemiBold), Tone::DarkText, m_downloading));
    m_bar = new QProgressBar(m_downloading);
    m_bar->setObjectName(QStringLiteral("updateProgress"));
    // The range 0..1000 gives the bar steps of a tenth of a percent; setProgress scales a fraction
    // into it, for example 0.4567 becomes 457.
    m_bar->setRange(0, 1000);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(8);
    m_bar->setProperty("variant", QStringLiteral("thin"));
    dl->addWidget(m_bar);
    // The label starts empty and is filled by the first setProgress call.
    m_percent = Kit::label(QString(), AppTheme::font(12, QFont::Bold), Tone::DarkText, m_downloading);
    m_percent->setObjectName(QStringLiteral("updatePercent"));
    m_percent->setAlignment(Qt::AlignRight);
    dl->addWidget(m_percent);
    QLabel* warn = Kit::label(QStringLiteral("No cierres la aplicación mientras se completa la descarga."), AppTheme::font(12), Tone::DarkMuted, m_downloading);
    warn->setWordWrap(true);
    dl->addWidget(warn);
    col->addWidget(m_downloading);

    // The error box.
    m_errorBox = Kit::frame(QStringLiteral("updateErrorBox"), "darkBanner");
    Kit::setStyleProperty(m_errorBox, "state", QStringLiteral("negative"));
    auto* err = new QVBoxLayout(m_errorBox);
    err->setContentsMargins(12, 10, 12, 10);
    m_errorText = Kit::label(QString(), AppTheme::font(12, QFont::Medium), Tone::DarkDanger, m_errorBox);
    m_errorText->setObjectName(QStringLiteral("updateError"));
    m_errorText->setWordWrap(true);
    err->addWidget(m_errorText);
    col->addWidget(m_errorBox);
    // "REINTENTAR" under the error, so the offered buttons keep their room.
    m_retry = actionButton(QStringLiteral("REINTENTAR"), QStringLiteral("updateRetry"), "danger");
    col->addWidget(m_retry, 0, Qt::AlignRight);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    m_later = actionButton(QStringLiteral("MÁS TARDE"), QStringLiteral("updateLater"), "text");
    m_update = actionButton(QStringLiteral("ACTUALIZAR AHORA"), QStringLiteral("updateNow"), nullptr);
    row->addWidget(m_later);
    row->addWidget(m_update);
    col->addLayout(row);

    // The later button is hidden while downloading, and reject() also refuses then.
    connect(m_later, &QPushButton::clicked, this, &QDialog::reject);
    // Both buttons start the same coroutine; its guard on m_isDownloading drops a second start.
    connect(m_update, &QPushButton::clicked, this, [this] { startUpdate(); });
    connect(m_retry, &QPushButton::clicked, this, [this] { startUpdate(); });
    // The fields start not downloading and with no error, so the first refresh shows the changelog
    // and the two offer buttons.
    refresh();
}

UpdateDialog* UpdateDialog::showFor(QWidget* parent, const UpdateInfo& info)
{
    auto* dialog = new UpdateDialog(info, parent);
    // The dialog deletes itself once closed, so the returned pointer is only valid until then.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // With no parent window the width falls back to 1000, which yields 450. A window 400 px wide
    // gives int(400 * 0.9) = 360; exactly 500 gives 450 by either branch.
    const int windowWidth = parent && parent->window() ? parent->window()->width() : 1000;
    dialog->setFixedWidth(windowWidth > 500 ? 450 : int(windowWidth * 0.9));
    dialog->open();
    return dialog;
}

// Rounds to whole percents; a progress of 0.456 reads "46%".
QString UpdateDialog::percentText() const { return QString::number(std::lround(m_progress * 100)) + QStringLiteral("%"); }

void UpdateDialog::setProgress(double progress)
{
    // Out-of-range reports are pinned, so 1.2 shows as 1.0 (bar 1000, "100%") and a negative value
    // as 0.
    m_progress = std::clamp(progress, 0.0, 1.0);
    m_bar->setValue(int(std::lround(m_progress * 1000)));
    m_percent->setText(percentText());
}

void UpdateDialog::refresh()
{
    // The later and update buttons follow the offered section, and retry needs both not
    // downloading and an error. adjustSize then fits the dialog to whichever sections are now
    // shown.
    m_offered->setVisible(!m_isDownloading);
    m_downloading->setVisible(m_isDownloading);
    m_errorBox->setVisible(m_errorMessage.has_value());
    m_errorText->setText(m_errorMessage.value_or(QString()));
    m_later->setVisible(!m_isDownloading);
    m_update->setVisible(!m_isDownloading);
    m_retry->setVisible(!m_isDownloading && m_errorMessage.has_value());
    adjustSize();
}

QCoro::Task<void> UpdateDialog::startUpdate()
{
    // A second click or call during a download returns at once, without restarting anything.
    if (m_isDownloading)
        co_return;
    m_isDownloading = true;
    // The old error is cleared and progress reset before refresh, so the downloading view never
    // shows a stale error or bar.
    m_errorMessage.reset();
    setProgress(0);
    refresh();
    // After any co_await this dialog may already be deleted (it deletes itself on close), so later
    // code reaches it only through self.
    QPointer<UpdateDialog> self(this);
    // The URL is copied before the first suspension so it does not depend on m_info afterwards.
    const QString url = m_info.windowsUrl;
    try {
        if (url.isEmpty())
            throw UpdateError(QStringLiteral("La actualización no indica un instalador."));
        // The callback captures the QPointer rather than this, so progress reports that arrive
        // after the dialog is gone are dropped.
        auto onProgress = [self](double p) {
            if (self)
                self->setProgress(p);
        };
        // On success nothing resets m_isDownloading, so the dialog stays in the downloading state
        // and keeps refusing to close.
        auto download = UpdateService::instance().downloadUpdate(url, onProgress);
        const QString path = co_await std::move(download);
        auto install = UpdateService::instance().installUpdate(path);
        co_await std::move(install);
    } catch (const std::exception& e) {
        // If the dialog was destroyed meanwhile, the failure has nothing to show and is dropped
        // silently.
        if (!self)
            co_return;
        // Returns to the offered layout with the error text and the retry button visible, then
        // announces the failure through updateFailed.
        self->m_isDownloading = false;
        self->m_errorMessage = QStringLiteral("Ocurrió un error al actualizar: ") + shownError(e);
        self->refresh();
        Q_EMIT self->updateFailed();
    }
}

void UpdateDialog::reject()
{
    // While downloading, every reject path does nothing: the later button, Escape handled by
    // QDialog, and direct calls.
    if (m_isDownloading)
        return;
    QDialog::reject();
}

void UpdateDialog::closeEvent(QCloseEvent* event)
{
    if (m_isDownloading) {
        // Ignoring the event keeps the window open, for example when the title bar's close button
        // is used during a download.
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void UpdateDialog::keyPressEvent(QKeyEvent* event)
{
    // Escape is accepted here rather than handed to QDialog, so during a download it neither
    // rejects nor propagates to the parent; all other keys take the normal path.
    if (m_isDownloading && event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
