/*
 * Puts next in current's place: through the parent's layout when current is in it, otherwise at
 * current's geometry. The old page is then hidden and deleted later.
 */
#include "widgets/route.h"

#include <QLayout>
#include <QWidget>

void Route::replace(QWidget* current, QWidget* next)
{
    QWidget* parent = current->parentWidget();
    if (parent && parent->layout() && parent->layout()->indexOf(current) >= 0) {
        delete parent->layout()->replaceWidget(current, next);
        next->show();
    } else if (parent) {
        next->setParent(parent);
        next->setGeometry(current->geometry());
        next->show();
    } else {
        next->setGeometry(current->geometry());
        next->show();
    }
    current->hide();
    current->deleteLater();
}
