#pragma once

#include <QFrame>
#include <optional>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

// The card of the record selected on a directory page: its name on one line with the edit and
// delete buttons, a row of grey chips, the page's own lines and, only when set, the address
// beside its icon. Plain text throughout.
class DirectoryCard : public QFrame {
    Q_OBJECT
public:
    struct Texts {
        QString name;         // object-name prefix: "cliente", "proveedor"
        QString deleteTip;    // "Eliminar Cliente"
        char32_t addressGlyph = 0;
    };
    explicit DirectoryCard(const Texts& texts, QWidget* parent = nullptr);

    // A chip of the row, with a 12-unit icon when a glyph is given; `name` is the text's object name.
    QLabel* addChip(const QString& name, char32_t glyph = 0);
    // A wrapped line under the chips.
    QLabel* addLine(const QString& name);

    void setName(const QString& name);
    void setAddress(const std::optional<QString>& address);
    QString nameText() const;
    // Empty when the address line is hidden.
    QString addressText() const;
    QToolButton* editButton() const { return m_edit; }
    QToolButton* deleteButton() const { return m_delete; }

Q_SIGNALS:
    void editRequested();
    void deleteRequested();

private:
    QVBoxLayout* m_col;
    QHBoxLayout* m_chips;
    QLabel* m_name;
    QWidget* m_addressRow = nullptr;
    QLabel* m_address;
    QToolButton* m_edit;
    QToolButton* m_delete;
};
