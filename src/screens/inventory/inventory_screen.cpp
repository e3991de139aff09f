/*
 * Builds and drives the inventory page: the constructor lays out the header, the catalogue tab and
 * the tools tab, then routes every widget signal to the screen's methods. Products are read
 * through InventoryServices into m_all, with m_lowerNames kept parallel to it, m_filtered holding
 * positions into it, and m_selected holding a copy of one product. Every path that replaces m_all
 * ends in onFilterChanged, which refilters, returns to page 1 and redraws. m_loads numbers each
 * read, so an older background read drops its result. The coroutines keep a QPointer and stop
 * after any await once the screen is gone.
 */
#include "screens/inventory/inventory_screen.h"
#include "widgets/first_load.h"

#include "core/log.h"
#include "screens/inventory/inventory_panels.h"
#include "screens/inventory/inventory_services.h"
#include "screens/inventory/inventory_table.h"
#include "screens/inventory/product_dialog.h"
#include "theme/app_theme.h"
#include "widgets/barcode_scanner_listener.h"
#include "widgets/dialogs.h"
#include "widgets/kit.h"
#include "widgets/session_info_dialog.h"
#include "widgets/snack_bar.h"

#include <QComboBox>
#include <QCoroFuture>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTabBar>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <memory>

namespace {

// The exception's message, read as UTF-8, for the log lines below.
QString what(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

InventoryScreen::InventoryScreen(bool standalone, std::function<void()> onVerVentas, ValueNotifier<int>* activeIndexNotifier,
                                 InventoryServices& services, QWidget* parent)
    : QWidget(parent),
      m_services(services),
      m_standalone(standalone),
      m_onVerVentas(std::move(onVerVentas)),
      m_activeIndexNotifier(activeIndexNotifier)
{
    setObjectName(QStringLiteral("inventoryScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("variant", QStringLiteral("page"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (m_standalone) {
        m_sidebar = new StandaloneSidebar(this);
        row->addWidget(m_sidebar);
        connect(m_sidebar, &StandaloneSidebar::salesRequested, this, [this] { m_services.openStandaloneSales(*this); });
    }
    auto* col = new QVBoxLayout;
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    row->addLayout(col, 1);
    // Panels are made in their parents: moving a finished panel resolves its style sheet again.
    m_header = new InventoryHeader(this);
    col->addWidget(m_header);
    m_tabStack = new QStackedWidget(this);
    // buildCatalogueTab must run before the connects below, because it is what sets m_kpis,
    // m_toolbar, m_table, m_model, m_pager and m_detail.
    m_tabStack->addWidget(buildCatalogueTab());
    m_tools = new InventoryToolsTab(m_tabStack);
    m_tabStack->addWidget(m_tools);
    col->addWidget(m_tabStack, 1);

    // 1.-2. The tabs and the rate.
    ValueNotifier<double>& rate = m_services.tasaNotifier();
    m_tasa = rate.value();
    // The captured reference is the services' notifier, which outlives this connection's use. A
    // new rate redraws the figures, the table and the detail with the products already held,
    // without reading them again.
    rate.listen(this, [this, &rate] {
        m_tasa = rate.value();
        refresh();
    });
    // 4. The two searches and the tab change.
    connect(m_toolbar->search(), &QLineEdit::textChanged, this, [this] { onFilterChanged(); });
    // The header search does not filter by itself. onKpiSearchChanged copies it into the toolbar
    // search, whose textChanged then refilters.
    connect(m_header->search(), &QLineEdit::textChanged, this, [this] { onKpiSearchChanged(); });
    connect(m_header->tabs(), &QTabBar::currentChanged, this, [this](int index) { onTabChanged(index); });
    connect(m_toolbar->category(), &QComboBox::currentIndexChanged, this, [this] { onFilterChanged(); });
    connect(m_toolbar->status(), &QComboBox::currentIndexChanged, this, [this] { onFilterChanged(); });
    connect(m_toolbar->newButton(), &QPushButton::clicked, this, [this] { openProductDialog(std::nullopt, std::nullopt); });
    connect(m_header->userChip(), &QPushButton::clicked, this, [this] { showSessionInfoModal(); });

    // The view reports a row of the current page. productAt turns it into a product, and a row
    // with none does nothing.
    connect(m_table, &ProductTableView::rowTapped, this, [this](int r) {
        if (const Producto* p = m_model->productAt(r))
            selectProduct(p->id);
    });
    connect(m_table, &ProductTableView::editTapped, this, [this](int r) {
        if (const Producto* p = m_model->productAt(r))
            openProductDialog(*p, std::nullopt);
    });
    connect(m_table, &ProductTableView::deleteTapped, this, [this](int r) {
        // The task is not awaited, so this handler returns while the confirmation is still open.
        // deleteFinished reports the end.
        if (const Producto* p = m_model->productAt(r)) {
            // Runs on; the task ends by itself.
            [[maybe_unused]] auto task = deleteProduct(p->id);
        }
    });
    connect(m_pager, &Pager::pageRequested, this, &InventoryScreen::showPage);
    connect(m_detail, &ProductDetailPanel::closeRequested, this, &InventoryScreen::clearSelection);
    // The adjustment goes by the selected id. actionTarget also reaches a product that is selected
    // but not in the list, such as one found by a scan.
    connect(m_detail, &ProductDetailPanel::adjustRequested, this, [this](int delta) {
        if (m_selected)
            adjustStock(m_selected->id, delta);
    });
    connect(m_detail, &ProductDetailPanel::editRequested, this, [this] {
        if (m_selected)
            openProductDialog(m_selected, std::nullopt);
    });
    connect(m_detail, &ProductDetailPanel::deleteRequested, this, [this] {
        if (m_selected) {
            [[maybe_unused]] auto task = deleteProduct(m_selected->id);
        }
    });
    connect(m_tools, &InventoryToolsTab::wipeRequested, this, [this] { [[maybe_unused]] auto task = confirmClearAllData(); });
    connect(m_tools, &InventoryToolsTab::syncRequested, this, [this] { [[maybe_unused]] auto task = forceSync(); });

    // 5. The page notifier.
    if (m_activeIndexNotifier)
        m_activeIndexNotifier->listen(this, [this] {
            // Each time this becomes the page shown, the rate is asked for and the products are
            // read on this thread, and that read raises m_loads.
            if (m_activeIndexNotifier->value() == kPageIndex) {
                m_services.requestTasa();
                loadData();
            }
        });
    // Scans reach handleBarcodeScanned only while isScanningEnabled answers true.
    m_listener = new BarcodeScannerListener(this, [this](const QString& code) { handleBarcodeScanned(code); },
                                            [this] { return isScanningEnabled(); });
    // 3. The rate when due and the first load.
    m_services.requestTasa();
    // Draws the screen before any read: zero figures and an empty table at the current rate.
    refresh();
    // If a synchronous loadData already ran, m_loads is above 0 and the background read is
    // skipped.
    firstLoad(this, m_activeIndexNotifier, kPageIndex, [this] {
        // A page shown in the meantime has read already.
        if (m_loads == 0) {
            [[maybe_unused]] auto load = loadDataInBackground();
        }
    });
}

InventoryScreen::~InventoryScreen() = default;

QWidget* InventoryScreen::buildCatalogueTab()
{
    auto* tab = new QWidget(m_tabStack);
    tab->setObjectName(QStringLiteral("catalogueTab"));
    auto* col = new QVBoxLayout(tab);
    col->setContentsMargins(20, 14, 20, 14);
    col->setSpacing(14);
    m_kpis = new InventoryKpiRow(tab);
    col->addWidget(m_kpis);
    auto* body = new QHBoxLayout;
    body->setSpacing(14);
    QFrame* card = Kit::card(QStringLiteral("tableCard"), tab);
    auto* cardCol = new QVBoxLayout(card);
    cardCol->setContentsMargins(14, 12, 14, 10);
    cardCol->setSpacing(8);
    m_toolbar = new CatalogueToolbar(card);
    cardCol->addWidget(m_toolbar);
    m_table = new ProductTableView(card);
    m_model = new ProductPageModel(this);
    m_table->setModel(m_model);
    QHeaderView* head = m_table->horizontalHeader();
    // Each fixed column is as wide as its header and, for the codes, a 13-digit code in the cell.
    const int widths[] = {44, 0, 104, 92, 60, 80, 56, 62, 86, 70};
    const QFontMetrics headerText(head->font());
    const int headerMargin = head->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, head);
    for (int c = 0; c < ProductPageModel::ColumnCount; ++c) {
        if (c == ProductPageModel::Name) {
            head->setSectionResizeMode(c, QHeaderView::Stretch);
            continue;
        }
        // Example: a header text 70 px wide with a 4 px margin gives max(60, 70 + 8 + 2) = 80 px
        // for a column whose minimum is 60.
        int width = std::max(widths[c], headerText.horizontalAdvance(m_model->headerData(c, Qt::Horizontal).toString()) + 2 * headerMargin + 2);
        if (c == ProductPageModel::Barcode)
            width = std::max(width, ProductRowDelegate::cellWidthFor(QFontMetrics(ProductRowDelegate::barcodeFont()),
                                                                     QStringLiteral("0000000000000")));
        head->setSectionResizeMode(c, QHeaderView::Fixed);
        head->resizeSection(c, width);
    }
    cardCol->addWidget(m_table, 1);
    auto* foot = new QHBoxLayout;
    m_footer = Kit::label(QString(), AppTheme::font(AppTheme::bodySmallSize), Tone::Secondary);
    m_footer->setObjectName(QStringLiteral("pageFooter"));
    foot->addWidget(m_footer);
    foot->addStretch(1);
    m_pager = new Pager(card);
    foot->addWidget(m_pager, 0);
    cardCol->addLayout(foot);
    body->addWidget(card, 1);
    m_detail = new ProductDetailPanel(tab);
    body->addWidget(m_detail);
    col->addLayout(body, 1);
    return tab;
}

bool InventoryScreen::isScanningEnabled() const
{
    // With no notifier (standalone) scanning is always on; otherwise it is on only while the
    // inventory page is shown.
    return !m_activeIndexNotifier || m_activeIndexNotifier->value() == kPageIndex;
}

bool InventoryScreen::loadData()
{
    // Raised before reading, so a background read that started earlier sees a different number and
    // drops its rows.
    ++m_loads;
    std::vector<Producto> fresh;
    std::optional<ReadStamp> stamp;
    try {
        // Nothing written to the catalogue since the last read: the figures and names stand.
        stamp = m_services.productosStamp();
        // An empty stamp never matches, so it always reads again. A matching stamp still reselects
        // and refilters, and that also returns to page 1.
        if (stamp && stamp == m_productosStamp) {
            keepOrSelectFirst();
            onFilterChanged();
            return true;
        }
        fresh = m_services.getAllProductos();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error cargando inventario: ") + what(e));
        return false;
    }
    m_productosStamp = stamp;
    // Must run before m_all is replaced, since it compares the fresh list against the old m_all to
    // reuse lower-cased names.
    m_lowerNames = Inventory::lowerNames(fresh, m_all, m_lowerNames);
    m_all = std::move(fresh);
    m_figures = Inventory::kpis(m_all);
    keepOrSelectFirst();
    m_toolbar->setCategories(Inventory::categoryOptions(m_all.size()));
    onFilterChanged();
    return true;
}

QCoro::Task<void> InventoryScreen::loadDataInBackground()
{
    QPointer<InventoryScreen> self(this);
    InventoryServices& services = m_services;
    // Every later loadData or loadDataInBackground raises m_loads, and after each await this
    // number no longer matches, so the stale result is dropped.
    const int load = ++m_loads;
    struct Prepared {
        std::vector<QString> lowerNames;
        Inventory::Kpis figures;
    };
    auto fresh = std::make_shared<std::vector<Producto>>();
    std::shared_ptr<Prepared> prepared;
    std::optional<ReadStamp> stamp;
    try {
        stamp = services.productosStamp();
        if (stamp && stamp == m_productosStamp) {
            keepOrSelectFirst();
            onFilterChanged();
            co_return;
        }
        // Reads, prepares, then checks the stamp again. If it moved during the work, it reads once
        // more with the new stamp; with no stamp it keeps the first read.
        for (;;) {
            QCoro::Task<std::vector<Producto>> reading = services.loadAllProductosInBackground();
            *fresh = co_await std::move(reading);
            if (!self || load != m_loads)
                co_return;
            // The lambda holds the shared vector, so a pool thread still has the rows if the
            // screen is destroyed meanwhile.
            const auto prepare = [fresh] {
                return std::make_shared<Prepared>(Prepared{Inventory::lowerNames(*fresh), Inventory::kpis(*fresh)});
            };
            // Up to kPrepareHereUpTo products are prepared on this thread; a larger list goes to
            // the thread pool.
            if (fresh->size() <= kPrepareHereUpTo) {
                prepared = prepare();
            } else {
                QFuture<std::shared_ptr<Prepared>> preparing = QtConcurrent::run(prepare);
                prepared = co_await preparing;
                if (!self || load != m_loads)
                    co_return;
            }
            // Written meanwhile (a sale, a restock, another store): those rows are out of date.
            const std::optional<ReadStamp> now = services.productosStamp();
            // Exits when there is no stamp to compare or the catalogue is unchanged since the read
            // began.
            if (!stamp || now == stamp)
                break;
            stamp = now;
        }
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error cargando inventario: ") + what(e));
        co_return;
    }
    // Nothing is committed on the exception paths or the early co_returns, so the screen keeps its
    // earlier list.
    m_productosStamp = stamp;
    m_lowerNames = std::move(prepared->lowerNames);
    m_all = std::move(*fresh);
    m_figures = prepared->figures;
    keepOrSelectFirst();
    m_toolbar->setCategories(Inventory::categoryOptions(m_all.size()));
    onFilterChanged();
}

void InventoryScreen::keepOrSelectFirst()
{
    // The kept product is copied from the fresh list, so the panel shows reloaded values. An empty
    // list clears the selection, even for a product that was selected by a scan.
    std::optional<Producto> keep;
    if (!m_all.empty()) {
        if (m_selected)
            if (const Producto* same = held(m_selected->id))
                keep = *same;
        if (!keep)
            keep = m_all.front();
    }
    m_selected = keep;
}

void InventoryScreen::onFilterChanged()
{
    // The filter yields positions into m_all. Any filter change returns to page 1, because the old
    // page may not exist anymore.
    m_filtered = Inventory::filter(m_all, m_lowerNames, m_toolbar->search()->text(), m_toolbar->category()->currentText(),
                                   m_toolbar->status()->currentText());
    m_page = 1;
    refresh();
}

void InventoryScreen::onKpiSearchChanged()
{
    if (m_header->tabs()->currentIndex() != kCatalogueTab)
        return;
    // Only on the catalogue tab. The text is trimmed and lower-cased before it is copied.
    m_toolbar->search()->setText(m_header->search()->text().trimmed().toLower());
}

void InventoryScreen::onTabChanged(int index)
{
    m_tabStack->setCurrentIndex(index);
    // Leaving or entering a tab clears the header; entering the catalogue copies that empty text.
    m_header->search()->clear();
    // The toolbar search gets the now empty header text, so entering the catalogue also clears its
    // filter by name.
    if (index == kCatalogueTab)
        m_toolbar->search()->setText(m_header->search()->text());
}

void InventoryScreen::refresh()
{
    m_kpis->setTexts(Inventory::kpiTexts(m_figures, m_tasa));
    refreshTable();
    refreshDetail();
}

void InventoryScreen::refreshTable()
{
    const Inventory::PageWindow window = Inventory::pageWindow(int(m_filtered.size()), m_page);
    // Copies only this page's positions out of m_filtered, between window.first and window.end.
    std::vector<int> rows(m_filtered.begin() + window.first, m_filtered.begin() + window.end);
    m_model->setPage(&m_all, std::move(rows), m_selected ? m_selected->id : QString(), m_tasa);
    // The empty label shows when the window holds no rows, whether there are no products or no
    // matches.
    m_table->emptyLabel()->setVisible(window.end == window.first);
    m_footer->setText(window.footer);
    m_pager->setWindow(window, m_page);
}

void InventoryScreen::refreshDetail() { m_detail->setProduct(m_selected, m_tasa); }

void InventoryScreen::showPage(int page)
{
    const Inventory::PageWindow window = Inventory::pageWindow(int(m_filtered.size()), page);
    // Pages below 1 or beyond pageCount are ignored, and so is the current page, so nothing is
    // redrawn for it.
    if (page < 1 || page > window.pageCount || page == m_page)
        return;
    m_page = page;
    refreshTable();
}

QString InventoryScreen::footerText() const { return m_footer->text(); }

std::vector<Producto> InventoryScreen::filteredProducts() const
{
    std::vector<Producto> out;
    out.reserve(m_filtered.size());
    for (int i : m_filtered)
        out.push_back(m_all[size_t(i)]);
    return out;
}

// A linear search by id. The pointer stays valid only until m_all is replaced by a read.
Producto* InventoryScreen::held(const QString& id)
{
    for (Producto& p : m_all)
        if (p.id == id)
            return &p;
    return nullptr;
}

Producto* InventoryScreen::actionTarget(const QString& id)
{
    if (Producto* p = held(id))
        return p;
    return m_selected && m_selected->id == id ? &*m_selected : nullptr;
}

// An id that is not in the held list leaves the selection as it is.
void InventoryScreen::selectProduct(const QString& id)
{
    if (const Producto* p = held(id)) {
        m_selected = *p;
        refreshTable();
        refreshDetail();
    }
}

void InventoryScreen::clearSelection()
{
    m_selected.reset();
    refreshTable();
    refreshDetail();
}

void InventoryScreen::adjustStock(const QString& id, qint64 delta)
{
    // This points into m_all or into m_selected, and either way it is written in place before
    // saving.
    Producto* product = actionTarget(id);
    if (!product)
        return;
    const Inventory::StockChange change = Inventory::adjustStock(product->stockLocal, delta);
    if (!change.stock) {
        showSnackBar(change.refusal, AppTheme::warning);
        return;
    }
    const qint64 before = product->stockLocal;
    product->stockLocal = *change.stock;
    // Copied now, because loadData below replaces m_all and the product pointer no longer points
    // at a held product after that.
    const QString name = product->nombre;
    try {
        m_services.saveProducto(*product);
    } catch (const std::exception& e) {
        // A failed save puts the old stock back in place, so the screen does not show a figure
        // that was never stored.
        product->stockLocal = before;
        logLine(QStringLiteral("Error ajustando stock: ") + what(e));
        return;
    }
    // The success message shows only if the reread worked.
    if (!loadData())
        return;
    showSnackBar(QStringLiteral("Stock de \"") + name + QStringLiteral("\" ajustado a ") + QString::number(*change.stock) +
                     QStringLiteral("."),
                 AppTheme::primary);
}

QCoro::Task<void> InventoryScreen::deleteProduct(QString id)
{
    QPointer<InventoryScreen> self(this);
    // A product without a storeId cannot be deleted, so only deleteFinished is emitted.
    // deleteFinished is emitted on every path where the screen still exists.
    const Producto* found = actionTarget(id);
    if (!found || !found->storeId) {
        Q_EMIT deleteFinished();
        co_return;
    }
    // Copied before the await, because a reload while the question is open would leave the pointer
    // dangling.
    const Producto target = *found;
    Confirmation question;
    question.name = QStringLiteral("eliminarProductoDialog");
    question.title = QStringLiteral("¿Eliminar Producto?");
    question.message = QStringLiteral("¿Está seguro de que desea eliminar \"") + target.nombre +
                       QStringLiteral("\"? Esta acción no se puede deshacer.");
    question.actionText = QStringLiteral("Eliminar");
    question.glyph = Icons::warning;
    question.destructive = true;
    QCoro::Task<bool> asking = confirm(this, question);
    const bool yes = co_await std::move(asking);
    if (!self)
        co_return;
    if (yes) {
        try {
            m_services.deleteProducto(*target.storeId);
            showSnackBar(QStringLiteral("Producto \"") + target.nombre + QStringLiteral("\" eliminado."), AppTheme::errorAccent);
            if (m_selected && m_selected->id == target.id)
                m_selected.reset();
            loadData();
        } catch (const std::exception& e) {
            logLine(QStringLiteral("Error eliminando producto: ") + what(e));
        }
    }
    Q_EMIT deleteFinished();
}

ProductDialogWidget* InventoryScreen::openProductDialog(const std::optional<Producto>& product, const std::optional<QString>& initialBarcode)
{
    // Only one product dialog at a time. A second request returns nullptr.
    if (ProductDialogWidget::isOpen())
        return nullptr;
    QPointer<InventoryScreen> self(this);
    // Holds a QPointer, so a save after the screen is gone does not reload a destroyed screen.
    ProductDialogWidget::OnSaved onSaved = [self]() -> QCoro::Task<void> {
        if (self)
            self->loadData();
        co_return;
    };
    auto* dialog = new ProductDialogWidget(this, product, initialBarcode, m_services.database(), std::move(onSaved));
    // The dialog deletes itself when it finishes, whatever its result.
    connect(dialog, &QDialog::finished, dialog, &QObject::deleteLater);
    dialog->open();
    return dialog;
}

void InventoryScreen::handleBarcodeScanned(const QString& code)
{
    if (ProductDialogWidget::isOpen())
        return;
    m_header->search()->setText(code);
    // Set after the header search, whose copy into the toolbar is lower-cased. This way the
    // toolbar filter ends up with the code exactly as scanned.
    m_toolbar->search()->setText(code);
    std::optional<Producto> found;
    try {
        found = m_services.getProductoByCodigoBarras(code);
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error buscando código escaneado: ") + what(e));
        return;
    }
    if (!found) {
        showSnackBar(QStringLiteral("Código no registrado: ") + code + QStringLiteral(". Abriendo registro..."), AppTheme::orangeAccent);
        openProductDialog(std::nullopt, code);
        return;
    }
    showSnackBar(QStringLiteral("Producto encontrado: ") + found->nombre, AppTheme::primary);
    if (held(found->id))
        selectProduct(found->id);
    else {
        m_selected = found;
        refreshTable();
        refreshDetail();
    }
}

QCoro::Task<void> InventoryScreen::confirmClearAllData()
{
    QPointer<InventoryScreen> self(this);
    Confirmation question;
    question.name = QStringLiteral("limpiarBaseDatosDialog");
    question.title = QStringLiteral("¿Limpiar Base de Datos?");
    question.message = QStringLiteral("Esto borrará todos los registros locales de productos y ventas de forma permanente.");
    question.actionText = QStringLiteral("Borrar todo");
    question.glyph = Icons::warning;
    question.destructive = true;
    QCoro::Task<bool> asking = confirm(this, question);
    const bool yes = co_await std::move(asking);
    if (!self)
        co_return;
    // A refusal ends here with wipeFinished. On the other path clearAllData emits it.
    if (!yes) {
        Q_EMIT wipeFinished();
        co_return;
    }
    QCoro::Task<void> wipe = clearAllData();
    co_await std::move(wipe);
}

QCoro::Task<void> InventoryScreen::clearAllData()
{
    QPointer<InventoryScreen> self(this);
    // Taken before the await, so the services are not reached through this after a suspension.
    InventoryServices& services = m_services;
    try {
        services.clearDatabase();
    } catch (const std::exception& e) {
        logLine(QStringLiteral("Error al limpiar la base de datos: ") + what(e));
        Q_EMIT wipeFinished();
        co_return;
    }
    QCoro::Task<void> recount = services.updatePendingCount();
    co_await std::move(recount);
    if (!self)
        co_return;
    // Cleared so the reread selects the first remaining product, if any.
    m_selected.reset();
    if (loadData())
        showSnackBar(QStringLiteral("Base de datos local formateada completamente."), AppTheme::errorAccent);
    Q_EMIT wipeFinished();
}

QCoro::Task<void> InventoryScreen::forceSync()
{
    QPointer<InventoryScreen> self(this);
    InventoryServices& services = m_services;
    showSnackBar(QStringLiteral("Forzando sincronización de catálogo y ventas..."), AppTheme::primary);
    QCoro::Task<void> push = services.syncPendingVentas();
    co_await std::move(push);
    if (!self)
        co_return;
    // Rereads after the pending sales are pushed. syncFinished is not emitted if the screen was
    // destroyed during the push.
    loadData();
    Q_EMIT syncFinished();
}

void InventoryScreen::showSessionInfoModal() { showSessionInfo(this, {Tone::Primary, Tone::Primary}); }

void InventoryScreen::showSnackBar(const QString& message, QRgb color)
{
    SnackMessage m;
    m.text = message;
    m.background = AppTheme::color(color);
    m.durationMs = kSnackMs;
    // The snack bar is given the pager, so the message does not cover the page buttons.
    m.keepClear = m_pager;
    SnackBar::of(this).show(m);
}
