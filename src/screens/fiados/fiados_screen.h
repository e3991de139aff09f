#pragma once

#include "screens/fiados/fiados_model.h"
#include "core/value_notifier.h"
#include "screens/shell/page.h"

#include <QCoroTask>
#include <QWidget>
#include <vector>

class FiadosFilterBar;
class FiadosHistoryDialog;
class FiadosProfileList;
class FiadosServices;
class FiadosSummaryCards;

// Accounts receivable: the credit sales grouped by debtor, their history, settling one sale and
// payments spread over a debtor's pending sales. Reads the store when built, each time its page
// becomes the one shown and after its own actions; the bolivar figures follow the rate.
// Normally page 8 of the main layout.
class FiadosScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPageIndex = Pages::index(Page::Fiados);
    static constexpr int kToastMs = 4000;

    FiadosScreen(FiadosServices& services, ValueNotifier<int>* activeIndexNotifier, QWidget* parent = nullptr);

    // Rebuilds the profiles from the store; a failure is logged and the previous figures stay.
    void loadData();
    bool isLoading() const { return m_isLoading; }
    const Fiados::FiadosSummary& summary() const { return m_summary; }
    const std::vector<size_t>& shownProfiles() const { return m_filtered; }

    // The history dialog of one profile of summary(), open.
    FiadosHistoryDialog* verHistorialDialog(size_t profileIndex);
    // The payment dialog for a profile, then the distribution of the amount.
    QCoro::Task<void> registrarAbonoDialog(Fiados::ClientDebtProfile profile);
    // Settles one sale as it is, stores it and starts a push; throws when the store refuses.
    void saldarVentaCompleta(Venta& venta);

Q_SIGNALS:
    void loaded();
    void abonoFinished();

private:
    void applyFilters();
    void showFigures();
    void showToast(const QString& text, const QColor& background);
    void saldarDesdeHistorial(FiadosHistoryDialog* dialog, Venta venta);
    bool acceptAbono(const QString& text, double owed, double& amount);

    FiadosServices& m_services;
    Fiados::FiadosSummary m_summary;
    std::vector<size_t> m_filtered;
    bool m_isLoading = true;

    FiadosSummaryCards* m_cards = nullptr;
    FiadosFilterBar* m_filters = nullptr;
    FiadosProfileList* m_list = nullptr;
};
