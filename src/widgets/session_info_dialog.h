#pragma once

#include "theme/app_theme.h"

class QDialog;
class QWidget;

// "Información de Sesión", behind the user chip of the sales and inventory pages: fixed texts
// on a dark card. The connectivity row's dot and value take the page's status colour.
struct SessionStatusColors {
    Tone dot;
    Tone value;
};
QDialog* showSessionInfo(QWidget* anchor, SessionStatusColors status);
