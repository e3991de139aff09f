#pragma once

#include "models/cierre_caja.h"
#include "screens/reports/closing_rules.h"
#include "screens/reports/reports_rules.h"

#include <QDialog>

class PrefixedLineEdit;
class QCalendarWidget;
class QLabel;
class QPlainTextEdit;
class QPushButton;

// The day's cash closing: the summary fixed at opening, the counted amounts with their live
// differences, the remarks. "Confirmar y Guardar Cierre Z" asks the page to store and print;
// while that runs the dialog is busy: the button is disabled and the dialog cannot be closed.
class CierreCajaDialog : public QDialog {
    Q_OBJECT
public:
    CierreCajaDialog(QWidget* parent, Closing::Summary summary);

    const Closing::Summary& summary() const { return m_summary; }
    // The record as the fields read now, stamped at `now`.
    CierreCaja cierre(const Timestamp& now) const;
    Closing::Difference cashDifference() const;
    Closing::Difference mobileDifference() const;

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // A red message above the buttons; empty hides it.
    void showError(const QString& text);
    QString errorText() const;

    PrefixedLineEdit* cashField() const { return m_cash; }
    PrefixedLineEdit* mobileField() const { return m_mobile; }
    QPlainTextEdit* remarksField() const { return m_remarks; }
    QLabel* cashDifferenceLabel() const { return m_cashDiff; }
    QLabel* mobileDifferenceLabel() const { return m_mobileDiff; }
    QPushButton* confirmButton() const { return m_confirm; }
    QPushButton* cancelButton() const { return m_cancel; }

    void reject() override;

Q_SIGNALS:
    void confirmRequested();

private:
    void updateDifferences();

    Closing::Summary m_summary;
    bool m_busy = false;
    PrefixedLineEdit* m_cash;
    PrefixedLineEdit* m_mobile;
    QPlainTextEdit* m_remarks;
    QLabel* m_cashDiff;
    QLabel* m_mobileDiff;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

// The custom range picker, with the toolkit's English texts: a calendar limited to the allowed
// days on which the range is picked by two clicks.
class DateRangeDialog : public QDialog {
    Q_OBJECT
public:
    DateRangeDialog(QWidget* parent, const Reports::PickerOffer& offer);
    QDate start() const { return m_pick.start; }
    QDate last() const { return m_pick.last(); }
    QCalendarWidget* calendar() const { return m_calendar; }
    QPushButton* saveButton() const { return m_save; }
    // As a click on the day.
    void pickDay(const QDate& day);

private:
    void showPick();

    Reports::PickerOffer m_offer;
    Reports::RangePick m_pick;
    QCalendarWidget* m_calendar;
    QLabel* m_heading;
    QPushButton* m_save;
};
