#pragma once

class QWidget;

// A page that takes another's place: in its parent's layout, or as a window of the same size
// and position. The replaced page is deleted later (it may be running the click that asked).
namespace Route {
void replace(QWidget* current, QWidget* next);
}
