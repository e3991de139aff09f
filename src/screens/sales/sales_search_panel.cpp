#include "screens/sales/sales_search_panel.h"

#include "screens/sales/sales_model.h"
#include "screens/sales/sales_result_list.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "widgets/key_router.h"
#include "widgets/kit.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

SalesSearchPanel::SalesSearchPanel(SalesScreen& page, SalesModel& model, SalesScreenServices& services,
                                   std::function<void()> onVerTodos)
    : m_model(model)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    QFrame* scanCard = Kit::card(QStringLiteral("scanCard"));
    auto* scan = new QVBoxLayout(scanCard);
    scan->setContentsMargins(14, 12, 14, 12);
    scan->setSpacing(6);
    scan->addWidget(Kit::label(QStringLiteral("Escanear código de barras"), AppTheme::font(AppTheme::bodyLargeSize, QFont::Bold), Tone::Title));
    QLabel* hint = Kit::label(QStringLiteral("Escanea con lector USB físico o usa la cámara integrada."),
                              AppTheme::font(AppTheme::bodySmallSize), Tone::Secondary);
    hint->setWordWrap(true);
    scan->addWidget(hint);
    QPushButton* scanBox = Kit::faceButton(QStringLiteral("scanBox"));
    scanBox->setProperty("variant", QStringLiteral("dashed"));
    auto* scanRow = new QHBoxLayout(scanBox);
    scanRow->setContentsMargins(10, 8, 10, 8);
    scanRow->addWidget(Kit::icon(Icons::qrScanner, 20, Tone::Primary));
    m_scanBoxText = Kit::label(QString(), AppTheme::font(AppTheme::bodyMediumSize, QFont::DemiBold), Tone::Primary);
    m_scanBoxText->setObjectName(QStringLiteral("scanBoxText"));
    // A long code goes to a second line rather than losing its end.
    m_scanBoxText->setWordWrap(true);
    scanRow->addWidget(m_scanBoxText, 1);
    Kit::letClicksThrough(scanBox);
    scanBox->setMinimumHeight(42);
    scanBox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);  // grows with a wrapped entry
    // The click goes straight to the services with the page, which decide what manual entry or
    // camera means.
    QObject::connect(scanBox, &QPushButton::clicked, this, [&page, &services] { services.triggerCameraScanner(page); });
    scan->addWidget(scanBox);
    col->addWidget(scanCard);

    m_wifiButton = new QPushButton;
    m_wifiButton->setObjectName(QStringLiteral("wifiButton"));
    m_wifiButton->setCursor(Qt::PointingHandCursor);
    // With NoFocus the button never takes keyboard focus, so clicking it leaves focus where it
    // was, for example in the search field.
    m_wifiButton->setFocusPolicy(Qt::NoFocus);
    m_wifiButton->setProperty("variant", QStringLiteral("tool"));
    QObject::connect(m_wifiButton, &QPushButton::clicked, this, [&page, &services] {
        services.triggerWifiScanner(page);
        // Runs right after the trigger so the page re-reads state the trigger may have changed,
        // such as whether the phone scanner now serves.
        page.refreshExternalState();
    });
    col->addWidget(m_wifiButton);

    QLabel* manual = Kit::label(QStringLiteral("o buscar manualmente"), AppTheme::font(AppTheme::bodySmallSize), Tone::Hint);
    manual->setAlignment(Qt::AlignCenter);
    col->addWidget(manual);

    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("leftSearch"));
    KeyRouter::takeScannedCodes(m_search);
    m_search->setPlaceholderText(QStringLiteral("Buscar por nombre o código"));
    m_search->addAction(Kit::glyphIcon(Icons::search, AppTheme::textHint, 18), QLineEdit::LeadingPosition);
    searchRow->addWidget(m_search, 1);
    QToolButton* filter = Kit::iconButton(Icons::filterList, AppTheme::textBodySecondary, 20, QStringLiteral("filterButton"));
    filter->setFixedSize(38, 38);
    searchRow->addWidget(filter);
    col->addLayout(searchRow);

    col->addWidget(Kit::label(QStringLiteral("Resultados de búsqueda"), AppTheme::font(AppTheme::bodyMediumSize, QFont::Bold), Tone::Secondary));

    m_resultsStack = new QStackedWidget;
    m_loadingPage = new QWidget;
    m_loadingPage->setObjectName(QStringLiteral("resultsLoading"));
    auto* loadingCol = new QVBoxLayout(m_loadingPage);
    auto* bar = new QProgressBar;
    // A range of 0 to 0 makes QProgressBar show a busy indicator with no value, since the load has
    // no known progress.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 4);
    bar->setProperty("variant", QStringLiteral("thin"));
    // Stretches of 1 above and 2 below put the bar about a third of the way down the page.
    loadingCol->addStretch(1);
    loadingCol->addWidget(bar, 0, Qt::AlignHCenter);
    loadingCol->addStretch(2);
    m_noResults = Kit::label(QStringLiteral("No se encontraron productos."), AppTheme::font(AppTheme::bodyMediumSize), Tone::Hint);
    m_noResults->setObjectName(QStringLiteral("noResults"));
    m_noResults->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_noResults->setContentsMargins(0, 24, 0, 0);
    m_results = new ProductResultList(&model);
    m_results->setObjectName(QStringLiteral("resultList"));
    // Rows outside 0..filteredCount()-1 are ignored: with 3 filtered products, a request for row 3
    // adds nothing.
    QObject::connect(m_results, &ProductResultList::addRequested, this, [this](int row) {
        if (row >= 0 && row < m_model.filteredCount())
            m_model.addProductoToCart(m_model.filteredAt(row));
    });
    // The loading page is added first, so it is the one shown until refresh() picks by widget; the
    // order does not matter after that.
    m_resultsStack->addWidget(m_loadingPage);
    m_resultsStack->addWidget(m_noResults);
    m_resultsStack->addWidget(m_results);
    col->addWidget(m_resultsStack, 1);

    QPushButton* verTodos = Kit::textButton(QStringLiteral("Ver todos los productos"));
    verTodos->setObjectName(QStringLiteral("verTodosProductos"));
    verTodos->setIcon(Kit::glyphIcon(Icons::arrowForward, AppTheme::primary, 16));
    verTodos->setLayoutDirection(Qt::RightToLeft);
    // The callback is moved into the connection, which owns it from here on.
    QObject::connect(verTodos, &QPushButton::clicked, this, std::move(onVerTodos));
    col->addWidget(verTodos, 0, Qt::AlignLeft);
}

void SalesSearchPanel::refresh(bool serving)
{
    // The button's text, icon and "state" style property all follow the one flag, so the three
    // always agree.
    m_wifiButton->setText(serving ? QStringLiteral("📱 Wi-Fi activo — Esperando iPhone...") : QStringLiteral("Conectar iPhone por Wi-Fi"));
    m_wifiButton->setIcon(serving ? Kit::glyphIcon(Icons::stopCircle, AppTheme::positive, 18)
                                  : Kit::glyphIcon(Icons::phoneIphone, AppTheme::textBodySecondary, 18));
    Kit::setStyleProperty(m_wifiButton, "state", serving ? QStringLiteral("positive") : QString());

    const QStringList& log = m_model.scanLog();
    // With an empty log the card invites the user to scan; otherwise it shows the log's first
    // entry.
    m_scanBoxText->setText(log.isEmpty() ? QStringLiteral("Abrir cámara / Ingreso manual") : log.front());

    // Loading is checked first, so while products load the "no results" label never shows, even
    // though the filtered count is then 0.
    if (m_model.isLoadingProducts())
        m_resultsStack->setCurrentWidget(m_loadingPage);
    else if (m_model.filteredCount() == 0)
        m_resultsStack->setCurrentWidget(m_noResults);
    else
        m_resultsStack->setCurrentWidget(m_results);
}
