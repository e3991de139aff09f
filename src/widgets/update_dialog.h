#pragma once

#include "services/update_service.h"

#include <QCoroTask>
#include <QDialog>
#include <optional>

class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;

// A found update: offered (changelog, "MÁS TARDE", "ACTUALIZAR AHORA"), downloading (bar and
// percentage, no buttons; Escape and closing are refused) and failed (offered again with the
// error and "REINTENTAR"). A click outside does not close it.
class UpdateDialog : public QDialog {
    Q_OBJECT
public:
    UpdateDialog(UpdateInfo info, QWidget* parent = nullptr);

    // Opens the dialog window-modal over parent's window, sized to it.
    static UpdateDialog* showFor(QWidget* parent, const UpdateInfo& info);

    const UpdateInfo& info() const { return m_info; }
    bool isDownloading() const { return m_isDownloading; }
    double progress() const { return m_progress; }
    std::optional<QString> errorMessage() const { return m_errorMessage; }
    QString percentText() const;

    // Download, then install; the program ends on success.
    QCoro::Task<void> startUpdate();

    void reject() override;

Q_SIGNALS:
    void updateFailed();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setProgress(double progress);
    void refresh();

    UpdateInfo m_info;
    bool m_isDownloading = false;
    double m_progress = 0;
    std::optional<QString> m_errorMessage;

    QWidget* m_offered;
    QWidget* m_downloading;
    QProgressBar* m_bar;
    QLabel* m_percent;
    QFrame* m_errorBox;
    QLabel* m_errorText;
    QPushButton* m_later;
    QPushButton* m_update;
    QPushButton* m_retry;
};
