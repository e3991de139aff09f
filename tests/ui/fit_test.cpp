// What a cashier sees in a maximised window on a 1366x768 screen: the whole main layout with a
// shop whose codes have 13 digits, and the dialogs opened over it. Every text checked here fits
// the room its widget has (by the font's own metrics), nothing hides under a scroll bar, and
// buttons of one row have one height.
#include "screens/admin/admin_panel_screen.h"
#include "screens/admin/admin_services.h"
#include "screens/clients/clients_services.h"
#include "screens/dashboard/dashboard_services.h"
#include "screens/fiados/fiados_services.h"
#include "screens/inventory/inventory_panels.h"
#include "screens/inventory/inventory_screen.h"
#include "screens/inventory/inventory_services.h"
#include "screens/inventory/inventory_table.h"
#include "screens/reports/reports_services.h"
#include "screens/sales/camera_scan_dialog.h"
#include "screens/sales/cashier_assistant_dialog.h"
#include "screens/sales/sales_model.h"
#include "screens/sales/sales_screen.h"
#include "screens/sales/sales_screen_services.h"
#include "screens/sales/scan_log.h"
#include "screens/settings/settings_services.h"
#include "screens/shell/main_layout_screen.h"
#include "screens/shell/rididivera_dod.h"
#include "screens/shell/splash_screen.h"
#include "screens/shell/sidebar.h"
#include "screens/suppliers/suppliers_services.h"
#include "shell_fakes.h"
#include "support/records.h"
#include "support/test_env.h"
#include "quiet_page_services.h"
#include "support/ui_test_main.h"
#include "theme/app_theme.h"
#include "widgets/kit.h"
#include "widgets/snack_bar.h"

#include <QAbstractScrollArea>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionFrame>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {

// A maximised window on a 1366x768 screen under a window manager: its title bar takes the rest.
constexpr QSize kWindow(1366, 749);

struct QuietSalesServices : SalesScreenServices {
    ValueNotifier<double> rate{36.12};
    std::vector<Producto> loadProductos() override { return {}; }
    std::vector<Cliente> loadClientes() override { return {}; }
    ValueNotifier<double>& tasaNotifier() override { return rate; }
    ValueNotifier<bool>* onlineNotifier() override { return nullptr; }
    void requestTasa() override {}
};

// A catalogue of 13-digit codes, enough products for many pages; stock changes stay in memory.
struct ShopInventoryServices : InventoryServices {
    ValueNotifier<double> rate{36.12};
    std::vector<Producto> products;
    ShopInventoryServices()
    {
        for (int i = 0; i < 260; ++i) {
            const QString code = QStringLiteral("759%1").arg(1234567 + i * 7919, 10, 10, QLatin1Char('0'));
            Producto p = makeProducto(QStringLiteral("p%1").arg(i), code, QStringLiteral("Harina PAN Blanca 1kg #%1").arg(i), 2.5, 1.8,
                                      i % 7 == 0 ? 0 : 48);
            p.storeId = i + 1;
            products.push_back(p);
        }
    }
    std::vector<Producto> getAllProductos() override { return products; }
    std::optional<Producto> getProductoByCodigoBarras(const QString&) override { return std::nullopt; }
    void saveProducto(Producto& p) override
    {
        for (Producto& q : products)
            if (q.id == p.id)
                q = p;
    }
    ValueNotifier<double>& tasaNotifier() override { return rate; }
    void requestTasa() override {}
};

struct Shell {
    TestEnv env;
    QuietSalesServices sales;
    QuietPages pages;
    ShopInventoryServices inventory;
    FakeShellServices services;
    FakeUpdateChecker updates;
    // The window holds the layout at the window's size, as the program's root does.
    std::unique_ptr<QWidget> window;
    MainLayoutScreen* layout = nullptr;

    Shell()
    {
        window = std::make_unique<QWidget>();
        window->setFixedSize(kWindow);
        layout = new MainLayoutScreen(pages.with(services, updates, sales, inventory),
                                      window.get());
        layout->setGeometry(QRect(QPoint(), kWindow));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        FakeShellServices::settle();
        // Every page, also those the layout makes only when first needed.
        for (int i = 0; i < MainLayoutScreen::kPageCount; ++i)
            layout->page(i);
    }
    template <typename T>
    T* find(const QString& name = QString()) const
    {
        return layout->findChild<T*>(name);
    }
    InventoryScreen* inventoryPage()
    {
        layout->switchTab(InventoryScreen::kPageIndex);
        auto* page = qobject_cast<InventoryScreen*>(layout->page(InventoryScreen::kPageIndex));
        QCoreApplication::processEvents();
        return page;
    }
    SalesScreen* salesPage()
    {
        layout->switchTab(1);
        QCoreApplication::processEvents();
        return qobject_cast<SalesScreen*>(layout->page(1));
    }
};

// The rect a widget really shows: its own, cut by every ancestor up to `top`.
QRect visiblePart(QWidget* w, QWidget* top)
{
    QRect shown(w->mapTo(top, QPoint(0, 0)), w->size());
    for (QWidget* p = w->parentWidget(); p && p != top; p = p->parentWidget())
        shown &= QRect(p->mapTo(top, QPoint(0, 0)), p->size());
    return shown;
}

// Whether a label shows all its text: one line within its width, or wrapped lines within its
// height with each word within its width.
QString labelFits(const QLabel* label)
{
    const QFontMetrics fm(label->font());
    const QRect room = label->contentsRect();
    const QString text = label->text();
    if (!label->wordWrap()) {
        const int needed = fm.horizontalAdvance(text);
        return needed <= room.width() ? QString() : QStringLiteral("%1 px for %2 px").arg(room.width()).arg(needed);
    }
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
        if (fm.horizontalAdvance(word) > room.width())
            return QStringLiteral("word %1 wider than %2 px").arg(word).arg(room.width());
    const int needed = fm.boundingRect(QRect(0, 0, room.width(), 10000), Qt::TextWordWrap, text).height();
    return needed <= room.height() ? QString() : QStringLiteral("%1 px high for %2 px").arg(room.height()).arg(needed);
}

// The text area of a line edit, as its style lays it out.
class LineEditProbe : public QLineEdit {
public:
    static int textWidth(QLineEdit* edit)
    {
        QStyleOptionFrame option;
        // Through a member pointer: the edit is not a probe, and a cast to one is undefined.
        void (QLineEdit::*init)(QStyleOptionFrame*) const = &LineEditProbe::initStyleOption;
        (edit->*init)(&option);
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        return contents.width() - margins.left() - margins.right() - 2 * 2;  // the edit's own 2 px each side
    }
};

// The mean colour of a block of an image.
QColor meanOf(const QImage& image, const QRect& block)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = block.top(); y <= block.bottom(); ++y)
        for (int x = block.left(); x <= block.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            r += c.red();
            g += c.green();
            b += c.blue();
            ++n;
        }
    return QColor(int(r / n), int(g / n), int(b / n));
}

}  // namespace

class FitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every header of the product table fits its column, and a 13-digit code fits its column.
    void inventoryColumns_data()
    {
        QTest::addColumn<int>("column");
        for (int c = 0; c < ProductPageModel::ColumnCount; ++c)
            QTest::newRow(qPrintable(ProductPageModel().headerData(c, Qt::Horizontal).toString())) << c;
    }
    void inventoryColumns()
    {
        QFETCH(int, column);
        Shell shell;
        InventoryScreen* page = shell.inventoryPage();
        QVERIFY(page);
        auto* table = page->findChild<ProductTableView*>();
        QVERIFY(table);
        QTRY_VERIFY(table->model()->rowCount() > 0);
        QHeaderView* header = table->horizontalHeader();
        const int width = header->sectionSize(column);
        // The header's text, with the style's margins on both sides.
        const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        const QString title = table->model()->headerData(column, Qt::Horizontal).toString();
        const int titleNeeds = QFontMetrics(header->font()).horizontalAdvance(title) + 2 * margin;
        QVERIFY2(titleNeeds <= width, qPrintable(QStringLiteral("%1: %2 px for %3 px").arg(title).arg(width).arg(titleNeeds)));
        // Each row's text in its cell (the delegate keeps 8 px left and 6 px right).
        if (column == ProductPageModel::Barcode) {
            for (int r = 0; r < table->model()->rowCount(); ++r) {
                const QString code = table->model()->index(r, column).data().toString();
                QCOMPARE(code.size(), 13);
                const int needs = QFontMetrics(ProductRowDelegate::barcodeFont()).horizontalAdvance(code) + 8 + 6;
                QVERIFY2(needs <= width, qPrintable(QStringLiteral("%1: %2 px for %3 px").arg(code).arg(width).arg(needs)));
            }
        }
        // The table's columns all lie inside its viewport.
        QVERIFY(header->sectionViewportPosition(column) >= 0);
        QVERIFY(header->sectionViewportPosition(column) + width <= table->viewport()->width());
    }

    // The quick adjustment: "-10" and "-5" as high as "+5" and "+10", one row.
    void adjustButtonsOneHeight_data()
    {
        QTest::addColumn<int>("delta");
        for (int d : {-10, -5, 10})
            QTest::newRow(qPrintable(QString::number(d))) << d;
    }
    void adjustButtonsOneHeight()
    {
        QFETCH(int, delta);
        Shell shell;
        InventoryScreen* page = shell.inventoryPage();
        auto* detail = page->findChild<ProductDetailPanel*>();
        QTRY_VERIFY(!detail->showsPlaceholder());
        QPushButton* reference = detail->adjustButton(5);
        QPushButton* button = detail->adjustButton(delta);
        QVERIFY(reference && button);
        QTRY_VERIFY(button->isVisible());
        QCOMPARE(button->height(), reference->height());
        QCOMPARE(button->y(), reference->y());
        QVERIFY2(visiblePart(button, detail) == QRect(button->mapTo(detail, QPoint()), button->size()), "cut by the panel");
    }

    // Every page button that shows is whole, wherever the current page is.
    void pageStripShowsWholeButtons_data()
    {
        QTest::addColumn<int>("current");
        for (int p : {1, 2, 9, 12, 17, 30, 33})
            QTest::newRow(qPrintable(QStringLiteral("page %1").arg(p))) << p;
    }
    void pageStripShowsWholeButtons()
    {
        QFETCH(int, current);
        Shell shell;
        InventoryScreen* page = shell.inventoryPage();
        auto* pager = page->findChild<Pager*>();
        QVERIFY(pager);
        QTRY_COMPARE(pager->strip()->pageCount(), 33);
        for (int step = 1; step < current; ++step)
            pager->nextButton()->click();
        QCOMPARE(pager->strip()->currentPage(), current);
        auto* scroll = page->findChild<QScrollArea*>(QStringLiteral("pageScroll"));
        QVERIFY(scroll);
        const QRect viewport = scroll->viewport()->rect();
        int whole = 0;
        for (int p = 1; p <= 33; ++p) {
            const QRect button = pager->strip()->buttonRect(p).translated(pager->strip()->pos());
            if (!button.intersects(viewport))
                continue;
            QVERIFY2(viewport.contains(button), qPrintable(QStringLiteral("page %1 cut: %2,%3 %4 in %5").arg(p).arg(button.x()).arg(button.right()).arg(button.width()).arg(viewport.width())));
            ++whole;
        }
        QVERIFY(whole >= 5);
        const QRect currentButton = pager->strip()->buttonRect(current).translated(pager->strip()->pos());
        QVERIFY(viewport.contains(currentButton));
        // The strip and its arrows lie inside the table card.
        QWidget* card = page->findChild<QFrame*>(QStringLiteral("tableCard"));
        QCOMPARE(visiblePart(pager, card).size(), pager->size());
    }

    // The inventory's snack bars float clear of its pager.
    void snackBarClearOfThePager_data()
    {
        QTest::addColumn<int>("delta");
        QTest::newRow("stock adjusted") << 5;
        QTest::newRow("refused adjustment") << -100;
    }
    void snackBarClearOfThePager()
    {
        QFETCH(int, delta);
        Shell shell;
        InventoryScreen* page = shell.inventoryPage();
        auto* detail = page->findChild<ProductDetailPanel*>();
        QTRY_VERIFY(!detail->showsPlaceholder());
        if (delta > 0)
            detail->adjustButton(delta)->click();
        else
            Q_EMIT detail->adjustRequested(delta);
        QWidget* snack = SnackBar::of(page).currentWidget();
        QVERIFY(snack);
        auto* pager = page->findChild<Pager*>();
        const QRect pagerRect(pager->mapTo(shell.window.get(), QPoint()), pager->size());
        const QRect footer(page->findChild<QLabel*>(QStringLiteral("pageFooter"))->mapTo(shell.window.get(), QPoint()),
                           page->findChild<QLabel*>(QStringLiteral("pageFooter"))->size());
        QVERIFY2(!snack->geometry().intersects(pagerRect), "over the pager");
        QVERIFY2(!snack->geometry().intersects(footer), "over the footer");
        QVERIFY(shell.window->rect().contains(snack->geometry()));
    }

    // The scan box shows the newest entry whole: a 13-digit code with its closing quote.
    void scanLogEntryWhole_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("code");
        QTest::newRow("morning") << QTime(6, 13, 23) << QStringLiteral("7590001234567");
        QTest::newRow("wide digits") << QTime(20, 8, 48) << QStringLiteral("9780201379624");
        QTest::newRow("widest digits") << QTime(20, 48, 58) << QStringLiteral("8808808808808");
        QTest::newRow("short code") << QTime(9, 1, 2) << QStringLiteral("12345");
    }
    void scanLogEntryWhole()
    {
        QFETCH(QTime, time);
        QFETCH(QString, code);
        Shell shell;
        SalesScreen* page = shell.salesPage();
        QVERIFY(page);
        const QString entry = ScanLog::entry(time, code);
        page->model().setScanLog({entry}, code);
        auto* text = page->findChild<QLabel*>(QStringLiteral("scanBoxText"));
        QVERIFY(text);
        QTRY_COMPARE(text->text(), entry);
        QCoreApplication::processEvents();
        QTRY_VERIFY2_WITH_TIMEOUT(labelFits(text).isEmpty(), qPrintable(labelFits(text)), 1000);
        QWidget* card = page->findChild<QFrame*>(QStringLiteral("scanCard"));
        QCOMPARE(visiblePart(text, card).size(), text->size());
    }

    // The manual scan dialog: its hint whole in the field, the camera in its title, its
    // frame's corner marks clear of every text and its red line across the whole panel.
    void manualScanDialog_data()
    {
        QTest::addColumn<QString>("check");
        for (const char* check : {"hint", "title icon", "corner marks", "red line"})
            QTest::newRow(check) << QString::fromLatin1(check);
    }
    void manualScanDialog()
    {
        QFETCH(QString, check);
        Shell shell;
        SalesScreen* page = shell.salesPage();
        auto* dialog = new CameraScanDialog(page, {});
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->openCentered(page);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* code = dialog->findChild<QLineEdit*>(QStringLiteral("cameraScanCode"));
        QVERIFY(code);
        if (check == u"hint") {
        const int needs = QFontMetrics(code->font()).horizontalAdvance(code->placeholderText());
        const int room = LineEditProbe::textWidth(code);
        QVERIFY2(needs <= room, qPrintable(QStringLiteral("hint %1 px in %2 px").arg(needs).arg(room)));
        }
        if (check == u"title icon") {
        auto* icon = dialog->findChild<QLabel*>(QStringLiteral("cameraScanTitleIcon"));
        QVERIFY(icon);
        QCOMPARE(icon->text(), AppTheme::icon(Icons::photoCamera));
        QVERIFY(QFontMetrics(icon->font()).inFontUcs4(Icons::photoCamera));
        }

        auto* panel = dialog->findChild<QFrame*>(QStringLiteral("cameraScanPanel"));
        QVERIFY(panel);
        QCOMPARE(panel->height(), 200);
        QTest::qWait(80);  // a few frames of the sweep
        const QImage image = panel->grab().toImage();
        const auto near = [](const QColor& a, QRgb b) {
            const QColor c = QColor::fromRgba(b);
            return std::abs(a.red() - c.red()) < 40 && std::abs(a.green() - c.green()) < 40 && std::abs(a.blue() - c.blue()) < 40;
        };
        // Corner marks are the panel's only primary-blue paint: none lies on a text.
        if (check == u"corner marks")
        for (QLabel* label : panel->findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            const QRect r(label->mapTo(panel, QPoint()), label->size());
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    QVERIFY2(!near(image.pixelColor(x, y), AppTheme::primary),
                             qPrintable(QStringLiteral("corner mark over \"%1\" at %2,%3").arg(label->text()).arg(x).arg(y)));
        }
        if (check == u"red line") {
        // The red line: one row red from the panel's left edge to its right edge, 40..160 from its top.
        int redRow = -1;
        for (int y = 40; y <= 162 && redRow < 0; ++y)
            if (near(image.pixelColor(image.width() / 2, y), AppTheme::negative))
                redRow = y;
        QVERIFY2(redRow >= 0, "no red line");
        QVERIFY2(near(image.pixelColor(3, redRow), AppTheme::negative), "red line stops short of the left edge");
        QVERIFY2(near(image.pixelColor(image.width() - 4, redRow), AppTheme::negative), "red line stops short of the right edge");
        }
        dialog->close();
    }

    // The assistant at its natural size: both rows of quick chips in view, none under a scroll bar.
    void assistantChipsInView_data()
    {
        QTest::addColumn<QString>("chip");
        for (int amount : {1, 5, 10, 20})
            QTest::newRow(qPrintable(QStringLiteral("+$%1").arg(amount))) << QStringLiteral("assistantDollarChips_%1").arg(amount);
        for (int amount : {50, 100, 200, 500})
            QTest::newRow(qPrintable(QStringLiteral("+Bs.%1").arg(amount))) << QStringLiteral("assistantBsChips_%1").arg(amount);
    }
    void assistantChipsInView()
    {
        QFETCH(QString, chip);
        Shell shell;
        SalesScreen* page = shell.salesPage();
        auto* dialog = new CashierAssistantDialog(page, 12.5, 36.12);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->openCentered(page);
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        auto* button = dialog->findChild<QPushButton*>(chip);
        QVERIFY(button);
        auto* scroll = qobject_cast<QScrollArea*>(button->parentWidget()->parentWidget()->parentWidget());
        QVERIFY(scroll);
        QWidget* viewport = scroll->viewport();
        const QRect shown(button->mapTo(viewport, QPoint()), button->size());
        QVERIFY2(viewport->rect().contains(shown), qPrintable(QStringLiteral("%1 at %2..%3 in %4").arg(button->text()).arg(shown.left()).arg(shown.right()).arg(viewport->width())));
        QScrollBar* bar = scroll->horizontalScrollBar();
        QVERIFY2(!bar->isVisible(), "scroll bar shown");
        const QString cut = QFontMetrics(button->font()).horizontalAdvance(button->text()) <= button->contentsRect().width()
                                ? QString()
                                : QStringLiteral("text cut");
        QVERIFY2(cut.isEmpty(), qPrintable(cut));
        dialog->close();
    }

    // Every "Productos frecuentes" tile shows its whole price, a five-digit one too.
    void frequentTilePriceWhole_data()
    {
        QTest::addColumn<int>("tile");
        QTest::addColumn<QString>("price");
        QTest::newRow("first") << 0 << QStringLiteral("Bs. 54.18");
        QTest::newRow("third, four digits") << 2 << QStringLiteral("Bs. 1805.64");
        QTest::newRow("fifth, five digits") << 4 << QStringLiteral("Bs. 14054.64");
        QTest::newRow("fifth, widest digits") << 4 << QStringLiteral("Bs. 80808.08");
    }
    void frequentTilePriceWhole()
    {
        QFETCH(int, tile);
        QFETCH(QString, price);
        Shell shell;
        SalesScreen* page = shell.salesPage();
        QVERIFY(page);
        QTRY_VERIFY(!page->model().isLoadingProducts());  // the page's own read is over
        const double rate = page->model().tasa();
        std::vector<Producto> list;
        for (int i = 0; i < 5; ++i) {
            const double bs = i == tile ? price.mid(4).toDouble() : 54.18;
            list.push_back(makeProducto(QStringLiteral("f%1").arg(i), QStringLiteral("75912345678%1").arg(i, 2, 10, QLatin1Char('0')),
                                        QStringLiteral("Cigarros Belmont Extra Suave Caja %1").arg(i), bs / rate, 1.0, 40));
        }
        page->model().setProducts(list);
        QCoreApplication::processEvents();
        const QList<QLabel*> prices = page->findChildren<QLabel*>(QStringLiteral("tilePrice"));
        QCOMPARE(prices.size(), 5);
        QPointer<QLabel> label = prices[tile];
        QCOMPARE(label->text(), price);
        QTRY_VERIFY2_WITH_TIMEOUT(label && labelFits(label).isEmpty(), qPrintable(label ? labelFits(label) : QStringLiteral("tile gone")), 1000);
        QWidget* strip = page->findChild<QWidget*>(QStringLiteral("frequentStrip"));
        QVERIFY(strip);
        QCOMPARE(visiblePart(label, strip).size(), label->size());
    }

    // The sidebar's daily card is whole in the list, with or without the admin entry.
    void dailyCardWhole_data()
    {
        QTest::addColumn<bool>("admin");
        QTest::newRow("cashier") << false;
        QTest::newRow("with the admin entry") << true;
    }
    void dailyCardWhole()
    {
        QFETCH(bool, admin);
        Shell shell;
        AppSidebar* sidebar = shell.layout->sidebar();
        sidebar->setShowAdmin(admin);
        QCoreApplication::processEvents();
        auto* card = sidebar->findChild<QFrame*>(QStringLiteral("dailyCard"));
        QVERIFY(card && card->isVisible());
        auto* list = sidebar->findChild<QWidget*>(QStringLiteral("sidebarList"));
        auto* scroll = qobject_cast<QScrollArea*>(list->parentWidget()->parentWidget());
        QVERIFY(scroll);
        QCOMPARE(scroll->verticalScrollBar()->value(), 0);
        const QRect shown(card->mapTo(scroll->viewport(), QPoint()), card->size());
        QVERIFY2(scroll->viewport()->rect().contains(shown),
                 qPrintable(QStringLiteral("card %1..%2 in %3").arg(shown.top()).arg(shown.bottom()).arg(scroll->viewport()->height())));
        for (QLabel* label : card->findChildren<QLabel*>()) {
            const QString cut = labelFits(label);
            QVERIFY2(cut.isEmpty(), qPrintable(label->text() + QStringLiteral(": ") + cut));
        }
    }


    // The hand-over: half-way through the fade every part of the window is half splash, half
    // main layout, as the screen shows it. Nothing of the layout shows through at full strength
    // over the logo or the status line, and nothing of it is missing.
    void handOverFadesTheWholeLayout()
    {
        TestEnv env;
        QuietSalesServices sales;
        QuietPages pages;
        ShopInventoryServices inventory;
        FakeShellServices services;
        FakeUpdateChecker updates;
        RididiveraDod root(pages.with(services, updates, sales, inventory));
        root.setFixedSize(kWindow);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QTest::qWait(700);  // the splash's own fade-in
        const auto screenImage = [&root] {
            root.repaint();
            return root.screen()->grabWindow(root.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        };
        // Up to "¡Listo!".
        while (root.splash()->statusText() != QStringLiteral("¡Listo!"))
            QVERIFY(services.release());
        const QImage splash = screenImage();
        QLabel* status = root.splash()->findChild<QLabel*>(QStringLiteral("splashStatus"));
        const QPoint statusCenter = status->mapTo(&root, status->rect().center());
        QVERIFY(services.release());
        QTRY_VERIFY(root.mainLayout());
        QPropertyAnimation* fade = nullptr;
        for (QPropertyAnimation* a : root.findChildren<QPropertyAnimation*>())
            if (a->duration() == RididiveraDod::kFadeMs)
                fade = a;
        QVERIFY(fade);
        fade->pause();
        fade->setCurrentTime(RididiveraDod::kFadeMs / 2);
        FakeShellServices::settle();
        const QImage half = screenImage();
        fade->setCurrentTime(RididiveraDod::kFadeMs);
        FakeShellServices::settle();
        QTRY_VERIFY(!root.splash());
        const QImage layout = screenImage();

        struct Spot {
            const char* name;
            QPoint at;
        };
        const Spot spots[] = {
            {"logo", QPoint(root.width() / 2, statusCenter.y() - 150)},
            {"status line", statusCenter},
            {"page area", QPoint(root.width() - 200, root.height() - 120)},
            {"page centre", QPoint(root.width() / 2 + 100, root.height() / 2)},
            {"sidebar", QPoint(120, root.height() / 2)},
            {"top bar", QPoint(root.width() / 2, 12)},
        };
        for (const Spot& spot : spots) {
            const QRect block(spot.at - QPoint(3, 3), QSize(7, 7));
            const QColor s = meanOf(splash, block), l = meanOf(layout, block), h = meanOf(half, block);
            const QColor expected((s.red() + l.red()) / 2, (s.green() + l.green()) / 2, (s.blue() + l.blue()) / 2);
            const int off = std::max({std::abs(h.red() - expected.red()), std::abs(h.green() - expected.green()),
                                      std::abs(h.blue() - expected.blue())});
            QVERIFY2(off <= 28, qPrintable(QStringLiteral("%1: %2 half-way, expected %3 (splash %4, layout %5)")
                                               .arg(QLatin1String(spot.name), h.name(), expected.name(), s.name(), l.name())));
        }
    }

    // The glyphs the screens ask for are in the embedded icon font, and each screen shows its own.
    void glyphsInTheFont()
    {
        const QFont font = AppTheme::iconFont(24);
        QVERIFY2(font.family() == AppTheme::iconFontFamily(), "icon font not loaded");
        const QFontMetrics fm(font);
        for (char32_t glyph : {Icons::photoCamera, Icons::cloudUpload, Icons::update, Icons::refresh, Icons::qrScanner,
                               Icons::documentScanner, Icons::cloudSync})
            QVERIFY2(fm.inFontUcs4(glyph), qPrintable(QString::number(glyph, 16)));
    }

    void screensShowTheirGlyphs()
    {
        Shell shell;
        // "Ventas sin Sincronizar": cloud upload.
        auto* tile = shell.find<QFrame>(QStringLiteral("unsyncedTile"));
        QVERIFY(tile);
        QStringList shown;
        for (QLabel* l : tile->findChildren<QLabel*>())
            shown << l->text();
        QVERIFY2(shown.contains(AppTheme::icon(Icons::cloudUpload)), "no cloud upload glyph");
        // "Actualizar": refresh.
        auto* refresh = shell.find<QPushButton>(QStringLiteral("fiadosActualizar"));
        QVERIFY(refresh);
        const QImage expected = Kit::glyphIcon(Icons::refresh, AppTheme::onPrimary, 18).pixmap(18, 18).toImage();
        QCOMPARE(refresh->icon().pixmap(18, 18).toImage(), expected);
    }
};

POS_UI_TEST_MAIN(FitTest)
#include "fit_test.moc"
