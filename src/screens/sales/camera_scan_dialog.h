#pragma once

#include "widgets/dialogs.h"

#include <functional>

class QLineEdit;
class QVariantAnimation;

// "Cámara y Entrada Manual": a dark popup with a decorative scanner panel and a code field.
// A click outside closes it. Enter in the field and "PROCESAR" hand the trimmed code to onCode.
class CameraScanDialog : public PopupDialog {
    Q_OBJECT
public:
    CameraScanDialog(QWidget* anchor, std::function<void(const QString&)> onCode);
    ~CameraScanDialog() override;

    void setOnCode(std::function<void(const QString&)> onCode) { m_onCode = std::move(onCode); }
    QLineEdit* codeField() const { return m_code; }
    // The sweep's position, 0 to 1 and back every 2 s while open.
    double animationValue() const;
    void submitCode();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void(const QString&)> m_onCode;
    QLineEdit* m_code = nullptr;
    QVariantAnimation* m_animation = nullptr;
};
