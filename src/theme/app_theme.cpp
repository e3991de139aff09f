/*
 * Loads the bundled Outfit weights and the icon font into one lazily created state record, then
 * turns the AppTheme constants into fonts, a palette and a style sheet for the whole application.
 * loadFonts fills the record once; fontFamily, iconFontFamily and font read it and fall back to
 * fixed family names while it is empty. lightTheme builds a palette, a default font and a sheet
 * whose %name% tokens are replaced with colours and sizes, then appends kitStyleSheet(). apply
 * runs loadFonts before lightTheme so the sheet and fonts name the registered families rather than
 * the fallbacks.
 */
#include "theme/app_theme.h"

#include "core/log.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStyleFactory>
#include <map>

namespace {

// Outcome of the single font load: loaded marks that an attempt was made, ok whether every file
// registered, and the map holds only the weights whose file yielded a family.
struct FontState {
    bool loaded = false;
    bool ok = false;
    std::map<int, QString> familyByWeight;  // QFont::Weight -> registered family
    QString iconFamily;
};

// Function-local static, built on first call and shared by loadFonts, fontFamily, iconFontFamily
// and font.
FontState& fontState()
{
    static FontState state;
    return state;
}

struct WeightFile {
    QFont::Weight weight;
    const char* file;
};

// One file per weight under the :/fonts/ resource prefix; loadFonts walks this list in order and
// keys the map by weight, so two rows with the same weight would keep the later family.
constexpr WeightFile kOutfitFiles[] = {
    {QFont::Thin, "Outfit_100Thin.ttf"},         {QFont::ExtraLight, "Outfit_200ExtraLight.ttf"},
    {QFont::Light, "Outfit_300Light.ttf"},       {QFont::Normal, "Outfit_400Regular.ttf"},
    {QFont::Medium, "Outfit_500Medium.ttf"},     {QFont::DemiBold, "Outfit_600SemiBold.ttf"},
    {QFont::Bold, "Outfit_700Bold.ttf"},         {QFont::ExtraBold, "Outfit_800ExtraBold.ttf"},
    {QFont::Black, "Outfit_900Black.ttf"},
};

// Registers one font file and answers its first family name, or an empty string when registration
// gives a negative id or the file declares no family; callers treat empty as failure.
QString loadOne(const QString& path)
{
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0)
        return QString();
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
}

}  // namespace

bool AppTheme::loadFonts()
{
    FontState& state = fontState();
    // Later calls return the first outcome without retrying, even when that outcome was false.
    if (state.loaded)
        return state.ok;
    // Set before any file is tried, so a failed load still counts as done.
    state.loaded = true;
    bool ok = true;
    for (const WeightFile& entry : kOutfitFiles) {
        const QString family = loadOne(QStringLiteral(":/fonts/") + QLatin1String(entry.file));
        // A missing weight is skipped rather than ending the loop, so the other weights still
        // register and font() can pick the nearest one that did.
        if (family.isEmpty()) {
            ok = false;
            continue;
        }
        state.familyByWeight[entry.weight] = family;
    }
    // The icon font is loaded separately from the weight table; an empty result makes
    // iconFontFamily fall back to "Material Icons".
    state.iconFamily = loadOne(QStringLiteral(":/fonts/MaterialIcons-Regular.ttf"));
    if (state.iconFamily.isEmpty())
        ok = false;
    if (!ok)
        logLine(QStringLiteral("No se pudieron cargar todas las fuentes de la aplicación."));
    state.ok = ok;
    return ok;
}

// Answers the Normal weight's registered family, or "Outfit" when loadFonts has not run yet or the
// regular file failed.
QString AppTheme::fontFamily()
{
    const FontState& state = fontState();
    const auto it = state.familyByWeight.find(QFont::Normal);
    return it != state.familyByWeight.end() ? it->second : QStringLiteral("Outfit");
}

QString AppTheme::iconFontFamily()
{
    const FontState& state = fontState();
    return state.iconFamily.isEmpty() ? QStringLiteral("Material Icons") : state.iconFamily;
}

QFont AppTheme::font(int pixelSize, QFont::Weight weight)
{
    const FontState& state = fontState();
    // Starts from the Normal family, which is what remains when the map is empty.
    QString family = fontFamily();
    // Each static weight may register under a family of its own; take the nearest one loaded.
    int bestDistance = 1000;
    // The map iterates in ascending weight and the test is strict, so on a tie the lighter weight
    // wins; the starting distance of 1000 exceeds any gap between weights, so the first entry
    // always replaces it. Example: with only Normal and Black loaded, a Bold request picks the
    // Black family because Bold lies nearer to Black.
    for (const auto& [w, f] : state.familyByWeight) {
        const int distance = std::abs(w - int(weight));
        if (distance < bestDistance) {
            bestDistance = distance;
            family = f;
        }
    }
    QFont f(family);
    f.setPixelSize(pixelSize);
    // The requested weight is still set on the font even when the family came from a file of
    // another weight.
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

QFont AppTheme::iconFont(int pixelSize)
{
    QFont f(iconFontFamily());
    f.setPixelSize(pixelSize);
    // Stops Qt from drawing glyphs the icon font lacks with another font, so an unknown code point
    // is not shown as ordinary text.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

AppTheme::Theme AppTheme::lightTheme()
{
    Theme theme;

    // setColor with a role alone sets that role in every colour group; the three Disabled
    // overrides come last so those calls do not overwrite them.
    QPalette p;
    p.setColor(QPalette::Window, color(background));
    p.setColor(QPalette::WindowText, color(textBody));
    p.setColor(QPalette::Base, color(surface));
    p.setColor(QPalette::AlternateBase, color(background));
    p.setColor(QPalette::Text, color(textBody));
    p.setColor(QPalette::PlaceholderText, color(textHint));
    p.setColor(QPalette::Button, color(surface));
    p.setColor(QPalette::ButtonText, color(textBody));
    p.setColor(QPalette::Highlight, color(primary));
    p.setColor(QPalette::HighlightedText, color(onPrimary));
    p.setColor(QPalette::ToolTipBase, color(secondary));
    p.setColor(QPalette::ToolTipText, color(onPrimary));
    p.setColor(QPalette::BrightText, color(onPrimary));
    p.setColor(QPalette::Link, color(primary));
    p.setColor(QPalette::Mid, color(outline));
    p.setColor(QPalette::Disabled, QPalette::Text, color(textHint));
    p.setColor(QPalette::Disabled, QPalette::WindowText, color(textHint));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, color(textHint));
    theme.palette = p;

    // Body text at the default Normal weight becomes the application font.
    theme.font = font(bodyLargeSize);

    // On focus the border grows from 1px to 2px and the padding shrinks by 1px, so the text stays
    // put (1+8 = 2+7). The invalid rule comes after :focus with the same specificity, so a focused
    // invalid field keeps the 1px error border and the normal padding.
    const QString ss = QStringLiteral(R"(
QToolTip { color: %onPrimary%; background-color: %secondary%; border: none; padding: 4px 8px; }
QPushButton {
  background-color: %primary%; color: %onPrimary%; border: none; border-radius: %buttonRadius%px;
  padding: 9px 18px; font-family: "%family%"; font-size: %buttonSize%px; font-weight: bold;
}
QPushButton:hover { background-color: #1D4ED8; }
QPushButton:pressed { background-color: #1E40AF; }
QPushButton:disabled { background-color: %outline%; color: %hint%; }
QPushButton[variant="outlined"] { background-color: transparent; color: %outlinedText%; border: 1px solid %outline%; }
QPushButton[variant="outlined"]:hover { background-color: %background%; }
QPushButton[variant="text"] { background-color: transparent; color: %primary%; }
QPushButton[variant="text"]:hover { background-color: #EFF6FF; }
QLineEdit {
  background-color: %surface%; color: %title%; border: 1px solid %outline%; border-radius: %inputRadius%px;
  padding: 8px 12px; selection-background-color: %primary%; selection-color: %onPrimary%;
}
QLineEdit:focus { border: 2px solid %primary%; padding: 7px 11px; }
QLineEdit[invalid="true"] { border: 1px solid %error%; padding: 8px 12px; }
QLineEdit:disabled { background-color: %outline%; color: %hint%; }
QFrame[card="true"] { background-color: %surface%; border: 1px solid %outline%; border-radius: %cardRadius%px; }
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 8px; margin: 0; }
QScrollBar::handle:vertical { background: %outline%; border-radius: 4px; min-height: 24px; }
QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }
QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }
QProgressBar { background-color: %darkSurface%; border: none; }
QProgressBar::chunk { background-color: %primary%; }
)");
    QString out = ss;
    // Each key keeps both % marks, so no key matches inside a longer name; values are hex colours
    // from css(), plain pixel numbers, or the registered family name.
    const std::pair<const char*, QString> vars[] = {
        {"%primary%", css(primary)},
        {"%onPrimary%", css(onPrimary)},
        {"%secondary%", css(secondary)},
        {"%error%", css(error)},
        {"%background%", css(background)},
        {"%surface%", css(surface)},
        {"%outline%", css(outline)},
        {"%title%", css(textTitle)},
        {"%hint%", css(textHint)},
        {"%outlinedText%", css(textOutlinedButton)},
        {"%darkSurface%", css(darkSurface)},
        {"%buttonRadius%", QString::number(buttonRadius)},
        {"%inputRadius%", QString::number(inputRadius)},
        {"%cardRadius%", QString::number(cardRadius)},
        {"%buttonSize%", QString::number(buttonTextSize)},
        {"%family%", fontFamily()},
    };
    // Replaces every occurrence of each key; a token missing from this list would remain as
    // literal text in the sheet.
    for (const auto& [key, value] : vars)
        out.replace(QLatin1String(key), value);
    // The kit rules come after these, so at equal specificity they override the rules above.
    theme.styleSheet = out + kitStyleSheet();
    return theme;
}

void AppTheme::apply(QApplication& app)
{
    // Must run before lightTheme(), whose fonts and %family% token read the loaded state.
    loadFonts();
    // create returns null when no Fusion style is available, and the current style is then kept.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(fusion);
    const Theme theme = lightTheme();
    QApplication::setPalette(theme.palette);
    QApplication::setFont(theme.font);
    app.setStyleSheet(theme.styleSheet);
}
