/*
 * Keeps one table that ties each Tone to its style-sheet name and colour, and builds from it and
 * from a fixed template the style-sheet rules the widget kit relies on. toneName and toneColor
 * look a tone up in that table, so screens and the generated sheet share one mapping.
 * kitStyleSheet emits one QLabel rule per table row, appends the template of variant, state and
 * focus rules, and fills its %name% tokens with AppTheme colours and the card radius. lightTheme
 * appends the result to its own sheet, so these rules come later and win at equal specificity.
 */
#include "theme/app_theme.h"

// The part of the application style sheet that the widget kit's looks select: tones by the
// "tone" property, looks by "variant", states by "state" and "selected"; a button that takes Tab
// shows the keyboard focus with a dark ring.

namespace {

// One table row: the enum value, the string a widget's tone property must equal to match the
// generated rule, and the colour that rule applies.
struct ToneInfo {
    Tone tone;
    const char* name;
    QRgb color;
};

// Has one row for each of the 19 Tone enumerators, and the row order is the order of the generated
// QLabel rules. Some tones draw on AppTheme colours with other names: Success uses positive,
// Growth uses success and Star uses warningSpinner. Changing what a tone looks like means editing
// its row here, which updates both the sheet and toneColor together.
constexpr ToneInfo kTones[] = {
    {Tone::Title, "title", AppTheme::textTitle},
    {Tone::Body, "body", AppTheme::textBody},
    {Tone::Secondary, "secondary", AppTheme::textBodySecondary},
    {Tone::Hint, "hint", AppTheme::textHint},
    {Tone::Muted, "muted", AppTheme::iconMuted},
    {Tone::Primary, "primary", AppTheme::primary},
    {Tone::OnPrimary, "onPrimary", AppTheme::onPrimary},
    {Tone::OnPrimarySoft, "onPrimarySoft", AppTheme::onPrimarySoft},
    {Tone::Success, "success", AppTheme::positive},
    {Tone::Danger, "danger", AppTheme::negative},
    {Tone::Warning, "warning", AppTheme::caution},
    {Tone::Outline, "outline", AppTheme::outline},
    {Tone::DarkText, "darkText", AppTheme::darkText},
    {Tone::DarkMuted, "darkMuted", AppTheme::darkTextMuted},
    {Tone::DarkSuccess, "darkSuccess", AppTheme::darkPositive},
    {Tone::DarkSoft, "darkSoft", AppTheme::darkTextSoft},
    {Tone::DarkDanger, "darkDanger", AppTheme::darkNegative},
    {Tone::Growth, "growth", AppTheme::success},
    {Tone::Star, "star", AppTheme::warningSpinner},
};

// A linear scan is enough for 19 rows, and the first row with a matching tone is returned.
const ToneInfo& toneInfo(Tone tone)
{
    for (const ToneInfo& t : kTones)
        if (t.tone == tone)
            return t;
    // Reached only for a value with no row, such as an integer cast into Tone; it yields the Title
    // row's "title" and textTitle rather than a null name.
    return kTones[0];
}

}  // namespace

// Example: Tone::Danger answers "danger", the value a label's tone property needs to match the
// generated danger rule.
const char* AppTheme::toneName(Tone tone) { return toneInfo(tone).name; }

// Example: Tone::Danger answers AppTheme::negative, the same colour the QLabel[tone="danger"] rule
// applies, so code painting by hand matches styled labels.
QRgb AppTheme::toneColor(Tone tone) { return toneInfo(tone).color; }


// Builds the whole kit sheet on every call with no caching, so each lightTheme() call repeats this
// string work.
QString AppTheme::kitStyleSheet()
{
    // Tone rules go first, so a later template rule of the same specificity, such as
    // QLabel[variant="badge"], sets the colour of a label that also has a tone.
    QString out;
    // Each row becomes a rule such as QLabel[tone="hint"] { color: <textHint in hex>; background:
    // transparent; border: none; }. Only QLabel is matched, so a button's tone needs its own
    // template rule, like the link/secondary one. These rules weigh one attribute and one type, so
    // QDialog[variant="dark"] QLabel, with one attribute and two types, beats them in every dark
    // dialog; that is why the template adds a QDialog[variant="dark"] QLabel[tone="darkDanger"]
    // rule.
    for (const ToneInfo& t : kTones)
        out += QStringLiteral("QLabel[tone=\"%1\"] { color: %2; background: transparent; border: none; }\n")
                   .arg(QLatin1String(t.name), css(t.color));
    // Rules are keyed by widget type and the variant property, then refined by state, selected,
    // compact, dialog, round, rounded and onDark. The :focus rules at the end swap in a 2px ring
    // and trim the padding so the content box keeps its size: a chip with a 1px border and 5px 8px
    // padding becomes 2px and 4px 7px (1+5 = 2+4), and a borderless success button with the base
    // 9px 18px padding becomes 7px 16px.
    out += QStringLiteral(R"(
QPushButton[variant="link"] { background: transparent; color: %primary%; border: none; padding: 4px 6px; font-weight: bold; }
QPushButton[variant="link"]:hover { background: %selected%; }
QPushButton[variant="link"][tone="secondary"] { color: %secondaryText%; }
QPushButton[variant="outlined"][compact="true"] { padding: 6px 10px; }
QPushButton[dialog="true"] { padding: 0 16px; }
QPushButton[variant="outlined"][dialog="true"] { background: %surface%; padding: 0 16px; }
QPushButton[variant="danger"] { background: %negative%; color: %onPrimary%; }
QPushButton[variant="face"] { background: transparent; border: none; border-radius: 10px; padding: 0; }
QPushButton[variant="face"]:hover { background: %background%; }
QPushButton[variant="face"][selected="true"] { background: %selected%; }
QPushButton[variant="dashed"] { background: %background%; border: 1px dashed %primary%; border-radius: 10px; padding: 10px; }
QPushButton[variant="dashed"]:hover { background: %selected%; }
QPushButton[variant="tile"] { background: %surface%; border: 1px solid %outline%; border-radius: 10px; }
QPushButton[variant="tile"]:hover { border-color: %primary%; background: %selected%; }
QPushButton[variant="tool"] { background: %surface%; color: %secondaryText%; border: 1px solid %outline%; padding: 9px 12px; }
QPushButton[variant="tool"]:hover { background: %background%; }
QPushButton[variant="tool"][state="positive"] { background: %positiveTint%; color: %positive%; border: 1px solid %positiveBorder%; }
QPushButton[variant="segment"] { background: transparent; color: %secondaryText%; border: none; border-radius: 6px; padding: 4px 12px; font-size: 12px; }
QPushButton[variant="segment"][selected="true"] { background: %primary%; color: %onPrimary%; }
QPushButton[variant="chip"] { background: %surface%; color: %primary%; border: 1px solid %outline%; border-radius: 8px; padding: 5px 8px; font-size: 11px; }
QPushButton[variant="chip"]:hover { background: %selected%; }
QTabBar[variant="pageTabs"]::tab { background: transparent; color: %secondaryText%; padding: 8px 18px; border: none; border-bottom: 2px solid transparent; font-weight: bold; }
QTabBar[variant="pageTabs"]::tab:selected { color: %primary%; border-bottom: 2px solid %primary%; }
QPushButton[variant="chip"][selected="true"] { background: %selected%; border: 1px solid %primary%; font-weight: bold; }
QPushButton[variant="quantity"] { background: %background%; color: %title%; border: 1px solid %outline%; padding: 4px 8px; border-radius: 8px; }
QPushButton[variant="success"] { background: %positive%; color: %onPrimary%; font-size: 15px; }
QPushButton[variant="success"]:hover { background: %positiveHover%; }
QPushButton[variant="dangerOutlined"] { background: transparent; color: %negative%; border: 1px solid %negative%; }
QPushButton[variant="dangerOutlined"]:hover { background: %negativeTint%; }
QPushButton[variant="dangerOutlined"][compact="true"] { border-radius: 8px; padding: 5px 8px; font-size: 11px; }
QPushButton[variant="neutral"] { background: %background%; color: %body%; border: 1px solid %outline%; }
QPushButton[variant="neutral"]:hover { background: %outline%; }
QToolButton[variant="icon"] { border: none; border-radius: 8px; padding: 4px; background: transparent; }
QToolButton[variant="icon"]:hover { background: %background%; }
QToolButton[variant="icon"][onDark="true"]:hover { background: %darkSurface%; }
QWidget[variant="page"] { background: %background%; }
QWidget[variant="bar"] { background: %surface%; }
QWidget[variant="transparent"] { background: transparent; }
QFrame[variant="card"] { background: %surface%; border: 1px solid %outline%; border-radius: %cardRadius%px; }
QFrame[variant="divider"] { background: %outline%; border: none; }
QFrame[variant="panel"] { background: %background%; border: 1px solid %outline%; border-radius: 10px; }
QFrame[variant="panel"][state="positive"] { background: %positiveTint%; border: 1px solid %positiveBorder%; }
QFrame[variant="panel"][state="negative"] { background: %negativeTint%; border: 1px solid %negativeBorder%; }
QFrame[variant="panel"][rounded="true"] { border-radius: %cardRadius%px; }
QFrame[variant="highlight"] { background: %selected%; border: 1px solid %primary%; border-radius: %cardRadius%px; }
QFrame[variant="segmented"] { background: %background%; border-radius: 8px; }
QFrame[variant="hero"] { background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 %gradientStart%, stop:1 %gradientEnd%); border-radius: 14px; }
QFrame[variant="darkPanel"] { background: %darkSurface%; border-radius: 10px; }
QFrame[variant="chip"] { background: %background%; border: 1px solid %outline%; border-radius: 12px; }
QWidget[variant="dark"] { background-color: %darkBackground%; }
QWidget[variant="darkChip"] { background-color: %darkSurface%; border-radius: 11px; }
QDialog[variant="dark"] QLabel { color: %darkMuted%; background: transparent; }
QDialog[variant="dark"] QLabel#dialogTitle { color: %darkText%; }
QDialog[variant="dark"] QLineEdit { background-color: %darkSurface%; color: %darkText%; border: 1px solid %body%; }
QDialog[variant="dark"] QLineEdit:focus { border: 2px solid %primary%; }
QDialog[variant="dark"] QPushButton[variant="text"] { color: %darkMuted%; }
QDialog[variant="dark"] QPushButton[variant="text"]:hover { background-color: %body%; }
QScrollArea[variant="thinScroll"] QScrollBar:vertical { width: 4px; background: transparent; }
QScrollArea[variant="thinScroll"] QScrollBar::handle:vertical { background: %outline%; border-radius: 2px; min-height: 24px; }
QLabel[variant="roundIcon"] { background-color: %selected%; border-radius: 18px; }
QLabel[variant="roundIcon"][state="growth"] { background-color: %growthTint%; border-radius: 20px; }
QDialog[variant="popup"] { background: %surface%; border: 1px solid %outline%; border-radius: 16px; }
QDialog[variant="popupDark"] { background: %darkBackground%; border: 1px solid %darkSurface%; border-radius: 16px; }
QAbstractItemView[variant="plain"] { background: transparent; border: none; }
QProgressBar[variant="thin"] { background: %outline%; border: none; border-radius: 2px; }
QProgressBar[variant="thin"]::chunk { background: %primary%; }
QLabel[variant="fieldPrefix"] { color: %muted%; background: transparent; border: none; font-weight: bold; }
QLabel[variant="pill"] { color: %primary%; background: %selected%; border-radius: 8px; padding: 2px 8px; }
QLabel[variant="countBadge"] { background: %error%; color: %onPrimary%; border-radius: 9px; padding: 0 4px; }
QLabel[variant="badge"] { border-radius: 6px; padding: 2px 8px; background: %background%; color: %secondaryText%; }
QLabel[variant="badge"][state="positive"] { background: %positiveTint%; color: %positive%; }
QLabel[variant="badge"][state="negative"] { background: %negativeTint%; color: %negative%; }
QLabel[variant="badge"][state="warning"] { background: %cautionTint%; color: %caution%; }
QLabel[variant="badge"][state="info"] { background: %selected%; color: %primary%; }
QFrame[variant="card"][state="warning"] { border: 1px solid %negativeBorder%; }
QFrame[variant="chip"] { background: %surface%; border: 1px solid %outline%; border-radius: 16px; }
QPushButton[variant="chip"][round="true"] { border-radius: 16px; padding: 0; }
QFrame[variant="shaded"] { background: %background%; border: none; border-radius: 8px; }
QLabel[variant="iconTile"] { background: %selected%; color: %primary%; border-radius: 8px; }
QLabel[variant="initial"] { border-radius: 20px; background: %background%; color: %secondaryText%; }
QLabel[variant="initial"][state="positive"] { background: %positiveTint%; color: %positive%; }
QLabel[variant="initial"][state="negative"] { background: %negativeTint%; color: %negative%; }
QDialog[variant="popupDark"] QLineEdit { background-color: %darkSurface%; color: %darkText%; border: 1px solid %body%; }
QDialog[variant="popupDark"] QLineEdit:focus { border: 2px solid %primary%; }
QDialog[variant="popupDark"] QPushButton[variant="text"] { color: %darkMuted%; }
QDialog[variant="popupDark"] QPushButton[variant="face"]:hover { background: %body%; }
QFrame[variant="darkCard"] { background: %darkSurface%; border: 1px solid %body%; border-radius: 10px; }
QFrame[variant="darkDivider"] { background: %darkSurface%; border: none; }
QFrame[variant="changePanel"] { background: %darkSurface%; border: 1px solid %body%; border-radius: 12px; }
QFrame[variant="changePanel"][state="positive"] { background: %darkPositiveTint%; border: 1px solid %darkPositive%; }
QFrame[variant="changePanel"][state="negative"] { background: %darkNegativeTint%; border: 1px solid %darkNegative%; }
QLabel[variant="changeFigure"][state="plain"] { color: %darkText%; }
QLabel[variant="changeFigure"][state="positive"] { color: %darkPositive%; }
QLabel[variant="changeFigure"][state="negative"] { color: %darkNegative%; }
QPushButton[variant="darkChip"] { background: %darkSurface%; color: %darkText%; border: 1px solid %body%; border-radius: 8px; padding: 5px 10px; font-size: 12px; }
QPushButton[variant="darkChip"]:hover { background: %body%; }
QLineEdit[variant="calcDisplay"] { background: %darkSurface%; color: %darkText%; border: none; border-radius: 10px; padding: 8px 12px; }
QPushButton[variant="calcKey"] { background: %darkSurface%; color: %onPrimary%; border: none; border-radius: 8px; font-size: 18px; font-weight: bold; }
QPushButton[variant="calcKey"]:hover { background: %body%; }
QPushButton[variant="calcKey"][state="operator"] { background: %primary%; color: %onPrimary%; }
QPushButton[variant="calcKey"][state="operator"]:hover { background: %gradientEnd%; }
QPushButton[variant="calcKey"][state="clear"] { background: %darkKey%; color: %darkNegative%; }
QFrame[variant="darkBanner"][state="positive"] { background: %darkPositiveTint%; border: 1px solid %darkPositive%; border-radius: 10px; }
QFrame[variant="darkBanner"][state="negative"] { background: %darkNegativeTint%; border: 1px solid %darkNegative%; border-radius: 10px; }
QDialog[variant="dark"] QLabel[tone="darkDanger"] { color: %darkNegative%; }
QFrame[variant="darkBanner"][state="warning"] { background: %darkWarningTint%; border: 1px solid %warningSpinner%; border-radius: 10px; }
QFrame[variant="qrCard"] { background: %surface%; border: none; border-radius: 12px; }
QLabel[variant="stepDisc"] { background: %primary%; border-radius: 11px; }
QPushButton[variant="link"]:focus { outline: none; border: 2px solid %title%; padding: 2px 4px; }
QPushButton[variant="outlined"]:focus { outline: none; border: 2px solid %title%; }
QPushButton[variant="outlined"][compact="true"]:focus { padding: 5px 9px; }
QPushButton[variant="segment"]:focus { outline: none; border: 2px solid %title%; padding: 2px 10px; }
QPushButton[variant="chip"]:focus { outline: none; border: 2px solid %title%; padding: 4px 7px; }
QPushButton[variant="success"]:focus { outline: none; border: 2px solid %title%; padding: 7px 16px; }
QPushButton[variant="dangerOutlined"]:focus { outline: none; border: 2px solid %title%; padding: 8px 17px; }
QPushButton[variant="methodTile"]:focus { background: %surface%; outline: none; border: 2px solid %title%; border-radius: 10px; text-align: left; }
QPushButton[variant="methodTile"][selected="true"]:focus { background: %selected%; }
QPushButton[dialog="true"]:focus { outline: none; border: 2px solid %title%; padding: 0 14px; }
QDialog[variant="popupDark"] QPushButton[dialog="true"]:focus { outline: none; border: 2px solid %darkText%; }
QDialog[variant="popupDark"] QPushButton[variant="outlined"][dialog="true"]:focus { border: 2px solid %primary%; }
)");
    // Token-to-colour list, each value passed through css(). Every key keeps both % marks, so
    // %positive% cannot match inside %positiveTint%, and because the hex results contain no % the
    // order of entries does not matter. Three tints are raw ARGB literals rather than AppTheme
    // constants, so they can be changed only here. Every token the template uses appears in this
    // list except %cardRadius%, which is filled separately.
    const std::pair<const char*, QRgb> colours[] = {
        {"%primary%", primary},         {"%onPrimary%", onPrimary},       {"%selected%", selectedItemBackground},
        {"%secondaryText%", textBodySecondary}, {"%background%", background}, {"%surface%", surface},
        {"%outline%", outline},         {"%title%", textTitle},           {"%body%", textBody},
        {"%muted%", iconMuted},         {"%error%", error},               {"%positive%", positive},
        {"%positiveHover%", positiveHover}, {"%positiveTint%", positiveTint}, {"%positiveBorder%", positiveBorder},
        {"%negative%", negative},       {"%caution%", caution}, {"%cautionTint%", cautionTint},       {"%negativeTint%", negativeTint}, {"%negativeBorder%", negativeBorder},
        {"%darkSurface%", darkSurface}, {"%darkMuted%", darkTextMuted}, {"%darkText%", darkText}, {"%growthTint%", successTint}, {"%darkBackground%", darkBackground},
        {"%gradientStart%", logoGradientStart}, {"%darkPositive%", darkPositive}, {"%darkNegative%", darkNegative},
        {"%darkKey%", darkKey}, {"%darkPositiveTint%", 0xFF14532D}, {"%darkNegativeTint%", 0xFF450A0A}, {"%gradientEnd%", logoGradientEnd},
        {"%darkWarningTint%", 0xFF451A03}, {"%warningSpinner%", warningSpinner},
    };
    // Replaces every occurrence of each key across the whole sheet; the tone rules above already
    // hold final colours and contain no tokens, so they are left unchanged.
    for (const auto& [key, value] : colours)
        out.replace(QLatin1String(key), css(value));
    // The card radius is a pixel count, not a colour, so it is filled with QString::number instead
    // of css(); it is the only non-colour token in the template.
    out.replace(QLatin1String("%cardRadius%"), QString::number(cardRadius));
    // lightTheme appends this string after its own rules, so variants here such as outlined with
    // dialog or compact build on the base QPushButton and outlined rules defined there.
    return out;
}
