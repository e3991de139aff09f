#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

// The colour roles of text and glyphs; the application style sheet gives each its colour
// (`[tone="..."]`), so screens name a role, never a colour.
enum class Tone {
    Title,          // headings and figures
    Body,
    Secondary,      // labels beside values
    Hint,           // placeholders, empty states
    Muted,          // grey icons
    Primary,        // links, accents
    OnPrimary,      // text on a primary or gradient background
    OnPrimarySoft,  // lighter text on the total card's gradient
    Success,
    Danger,
    Warning,
    Outline,        // large decorative glyphs
    DarkText,       // on the dark dialogs
    DarkMuted,
    DarkSuccess,
    DarkSoft,       // status text on the splash
    DarkDanger,     // error text on the dark dialogs
    Growth,         // the daily sales card
    Star,           // the top bar's star
};


// The one light theme of the program: palette, radii, type sizes, fonts and the stylesheet.
// Screens take every colour the theme has from here.
class AppTheme {
public:
    AppTheme() = delete;

    // Palette
    static constexpr QRgb primary = 0xFF2563EB;        // elevated buttons, focused input borders, selection
    static constexpr QRgb onPrimary = 0xFFFFFFFF;      // text on primary
    static constexpr QRgb secondary = 0xFF1E293B;
    static constexpr QRgb error = 0xFFEF4444;          // error borders of inputs
    static constexpr QRgb background = 0xFFF8FAFC;     // page background
    static constexpr QRgb surface = 0xFFFFFFFF;        // cards and inputs
    static constexpr QRgb outline = 0xFFE2E8F0;        // outlines and dividers
    static constexpr QRgb textTitle = 0xFF0F172A;
    static constexpr QRgb textBody = 0xFF334155;
    static constexpr QRgb textBodySecondary = 0xFF475569;
    static constexpr QRgb textHint = 0xFF94A3B8;
    static constexpr QRgb textOutlinedButton = 0xFF424242;  // dark grey text of outlined buttons

    // Shell colours
    static constexpr QRgb darkBackground = 0xFF0F172A;  // splash page, top bar, dark dialogs
    static constexpr QRgb darkSurface = 0xFF1E293B;     // fields and panels on a dark background
    static constexpr QRgb darkText = 0xFFF8FAFC;
    static constexpr QRgb darkTextMuted = 0xFF94A3B8;
    static constexpr QRgb darkTextSoft = 0xFFCBD5E1;
    static constexpr QRgb logoGradientStart = 0xFF3B82F6;
    static constexpr QRgb logoGradientEnd = 0xFF1D4ED8;
    static constexpr QRgb selectedItemBackground = 0xFFEFF6FF;  // light blue behind a selected item
    static constexpr QRgb iconMuted = 0xFF64748B;
    static constexpr QRgb onPrimarySoft = 0xFFDBEAFE;  // secondary text on the blue gradient

    // Figures and states of the selling screens
    static constexpr QRgb positive = 0xFF16A34A;        // change to hand out, stock chip, checkout button
    static constexpr QRgb positiveHover = 0xFF15803D;
    static constexpr QRgb positiveTint = 0xFFF0FDF4;
    static constexpr QRgb positiveBorder = 0xFF86EFAC;
    static constexpr QRgb negative = 0xFFDC2626;        // money missing, low stock, delete
    static constexpr QRgb negativeTint = 0xFFFEF2F2;
    static constexpr QRgb negativeBorder = 0xFFFCA5A5;
    static constexpr QRgb caution = 0xFFF97316;         // offline dot, low-stock heading
    static constexpr QRgb cautionTint = 0xFFFFF7ED;
    static constexpr QRgb darkPositive = 0xFF4ADE80;    // status text on the dark dialogs
    static constexpr QRgb darkNegative = 0xFFF87171;    // light red on the dark dialogs
    static constexpr QRgb darkKey = 0xFF475569;         // grey keys on the dark dialogs

    // Dashboard
    static constexpr QRgb splitMobile = 0xFF5F8D7A;     // grey-green mobile-payment segment
    // Inventory
    static constexpr QRgb stockLow = 0xFFFF6F00;        // dark amber of the "Stock bajo" badge
    static constexpr QRgb stockLowTint = 0xFFFFF8E1;

    // Message colours
    static constexpr QRgb success = 0xFF10B981;
    static constexpr QRgb successTint = 0xFFECFDF5;
    static constexpr QRgb successAlt = 0xFF4CAF50;
    static constexpr QRgb info = 0xFF2196F3;
    static constexpr QRgb warning = 0xFFFF8F00;   // amber
    static constexpr QRgb warningSpinner = 0xFFF59E0B;
    static constexpr QRgb orangeAccent = 0xFFFF6E40;
    static constexpr QRgb errorAccent = 0xFFFF5252;
    static constexpr QRgb neutral = 0xFF616161;
    static constexpr QRgb snackDefault = 0xFF323232;  // snack bar without a colour of its own
    static constexpr QRgb onSnack = 0xFFFFFFFF;

    // Radii (px)
    static constexpr int buttonRadius = 10;
    static constexpr int inputRadius = 10;
    static constexpr int cardRadius = 12;
    static constexpr int snackRadius = 4;

    // Type sizes (px) and their weights
    static constexpr int headlineLargeSize = 32;   // extra bold
    static constexpr int headlineMediumSize = 24;  // bold
    static constexpr int titleLargeSize = 18;      // bold
    static constexpr int titleMediumSize = 16;     // semi-bold
    static constexpr int bodyLargeSize = 14;
    static constexpr int bodyMediumSize = 13;
    static constexpr int buttonTextSize = 13;      // bold
    static constexpr int bodySmallSize = 12;
    static constexpr int labelSmallSize = 11;

    // The style sheet name of a tone ("title", "onPrimarySoft", ...) and its colour.
    static const char* toneName(Tone tone);
    static QRgb toneColor(Tone tone);

    static QColor color(QRgb rgb) { return QColor::fromRgba(rgb); }
    // "#RRGGBB" for stylesheets.
    static QString css(QRgb rgb) { return QColor::fromRgba(rgb).name(QColor::HexRgb); }

    // Registers the embedded Outfit weights and the icon font once; later calls do nothing.
    // Answers false when a font could not be loaded (the system font is then used).
    static bool loadFonts();
    // Family names as registered (fallbacks when the fonts are missing).
    static QString fontFamily();
    static QString iconFontFamily();

    // Outfit at a pixel size and weight.
    static QFont font(int pixelSize, QFont::Weight weight = QFont::Normal);
    static QFont headlineLarge() { return font(headlineLargeSize, QFont::ExtraBold); }
    static QFont headlineMedium() { return font(headlineMediumSize, QFont::Bold); }
    static QFont titleLarge() { return font(titleLargeSize, QFont::Bold); }
    static QFont titleMedium() { return font(titleMediumSize, QFont::DemiBold); }
    static QFont bodyLarge() { return font(bodyLargeSize); }
    static QFont bodyMedium() { return font(bodyMediumSize); }
    // The icon font at a pixel size; show glyphs with icon().
    static QFont iconFont(int pixelSize);
    static QString icon(char32_t codepoint) { return QString::fromUcs4(&codepoint, 1); }

    // The light theme: palette, default font and application stylesheet, built on each call.
    struct Theme {
        QPalette palette;
        QFont font;
        QString styleSheet;
    };
    static Theme lightTheme();
    // The looks of the widget kit (tones, variants, states); part of lightTheme()'s sheet.
    static QString kitStyleSheet();
    // Loads the fonts and applies lightTheme() to the application.
    static void apply(QApplication& app);
};

// Material icon code points.
namespace Icons {
inline constexpr char32_t home = 0xe88a;
inline constexpr char32_t pointOfSale = 0xf17e;
inline constexpr char32_t people = 0xe7fb;
inline constexpr char32_t handshake = 0xebcb;
inline constexpr char32_t inventory = 0xe179;
inline constexpr char32_t localShipping = 0xe558;
inline constexpr char32_t analytics = 0xef3e;
inline constexpr char32_t settings = 0xe8b8;
inline constexpr char32_t adminPanel = 0xef3d;
inline constexpr char32_t storefront = 0xea12;
inline constexpr char32_t star = 0xe838;
inline constexpr char32_t sync = 0xe627;
inline constexpr char32_t shoppingCart = 0xe8cc;
inline constexpr char32_t person = 0xe7fd;
inline constexpr char32_t trendingUp = 0xe8e5;
inline constexpr char32_t doubleArrowLeft = 0xeac3;
inline constexpr char32_t doubleArrowRight = 0xeac9;
inline constexpr char32_t info = 0xe88e;
inline constexpr char32_t lock = 0xe897;
inline constexpr char32_t currencyExchange = 0xeb70;
inline constexpr char32_t grain = 0xe3ea;
inline constexpr char32_t riceBowl = 0xf1f5;
inline constexpr char32_t dinnerDining = 0xea57;
inline constexpr char32_t localCafe = 0xe541;
inline constexpr char32_t localDrink = 0xe544;
inline constexpr char32_t shoppingBag = 0xf1cc;
inline constexpr char32_t search = 0xe8b6;
inline constexpr char32_t qrScanner = 0xf206;
inline constexpr char32_t phoneIphone = 0xe325;
inline constexpr char32_t stopCircle = 0xef71;
inline constexpr char32_t filterList = 0xe152;
inline constexpr char32_t arrowForward = 0xe5c8;
inline constexpr char32_t notifications = 0xe7f4;
inline constexpr char32_t arrowDropDown = 0xe5c5;
inline constexpr char32_t remove = 0xe15b;
inline constexpr char32_t add = 0xe145;
inline constexpr char32_t deleteIcon = 0xe872;
inline constexpr char32_t deleteOutline = 0xe92e;
inline constexpr char32_t edit = 0xe3c9;
inline constexpr char32_t save = 0xe161;
inline constexpr char32_t cleaning = 0xf0ff;
inline constexpr char32_t calculate = 0xea5f;
inline constexpr char32_t checkCircle = 0xe86c;
inline constexpr char32_t block = 0xe14b;
inline constexpr char32_t warning = 0xe002;
inline constexpr char32_t close = 0xe5cd;
inline constexpr char32_t creditCard = 0xe870;
inline constexpr char32_t accountBalance = 0xe84f;
inline constexpr char32_t payments = 0xef63;
inline constexpr char32_t check = 0xe5ca;
inline constexpr char32_t smartphone = 0xe32c;
inline constexpr char32_t documentScanner = 0xe5fa;
inline constexpr char32_t circle = 0xef4a;
inline constexpr char32_t wifi = 0xe63e;
inline constexpr char32_t personSearch = 0xf106;
inline constexpr char32_t receiptLong = 0xef6e;
inline constexpr char32_t addCircleOutline = 0xe148;
inline constexpr char32_t removeCircleOutline = 0xe15d;
inline constexpr char32_t help = 0xe887;
inline constexpr char32_t editNote = 0xe745;
inline constexpr char32_t refresh = 0xe5d5;
inline constexpr char32_t cloudDone = 0xe2bf;
inline constexpr char32_t cloudOff = 0xe2c1;
inline constexpr char32_t cancel = 0xe5c9;
inline constexpr char32_t wallet = 0xe850;  // account_balance_wallet
inline constexpr char32_t attachMoney = 0xe227;
inline constexpr char32_t receipt = 0xe8b0;
inline constexpr char32_t inventory2 = 0xe1a1;
inline constexpr char32_t warningAmber = 0xf083;
inline constexpr char32_t cloudSync = 0xeb5a;
inline constexpr char32_t print = 0xe8ad;
inline constexpr char32_t calendarMonth = 0xebcc;
inline constexpr char32_t chevronLeft = 0xe5cb;
inline constexpr char32_t chevronRight = 0xe5cc;
inline constexpr char32_t deleteForever = 0xe92b;
inline constexpr char32_t storage = 0xe1db;
inline constexpr char32_t photoCamera = 0xe412;
inline constexpr char32_t cloudUpload = 0xe2c3;
inline constexpr char32_t update = 0xe923;
inline constexpr char32_t locationOn = 0xe0c8;
inline constexpr char32_t restore = 0xe8b3;
}  // namespace Icons
