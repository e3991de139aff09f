#pragma once

#include "models/producto.h"
#include "screens/inventory/product_form.h"

#include <QCoroTask>
#include <QDialog>
#include <functional>
#include <optional>

class DatabaseService;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// The one form that registers or edits a product. Window-modal; a click outside does not close
// it. It edits a copy: the stored product is available from savedProduct() after a successful
// save. While any product dialog exists, isOpen() is true and the screens ignore scans.
// Codes relayed by the scanner channel go into the barcode field.
class ProductDialogWidget : public QDialog {
    Q_OBJECT
public:
    // Run and awaited after a successful save, before the dialog closes; may throw.
    using OnSaved = std::function<QCoro::Task<void>()>;

    ProductDialogWidget(QWidget* parent, std::optional<Producto> product, std::optional<QString> initialBarcode,
                        DatabaseService& databaseService, OnSaved onSaved);
    ~ProductDialogWidget() override;

    static bool isOpen();

    bool isEditing() const { return m_product.has_value(); }
    bool isSaving() const { return m_isSaving; }
    QString errorMessage() const { return m_errorMessage; }
    const std::optional<Producto>& savedProduct() const { return m_saved; }

    // The main button's action.
    QCoro::Task<void> save();

private:
    void build();
    void setError(const QString& message);
    void setSaving(bool saving);
    void onChannelText(const QString& text);
    ProductFormTexts texts() const;

    std::optional<Producto> m_product;
    DatabaseService& m_db;
    OnSaved m_onSaved;
    // The product stored by this dialog; a retry after a failed onSaved saves it again.
    std::optional<Producto> m_saved;
    QString m_errorMessage;
    bool m_isSaving = false;

    QLineEdit* m_barcode = nullptr;
    QLineEdit* m_name = nullptr;
    QLineEdit* m_cost = nullptr;
    QLineEdit* m_price = nullptr;
    QLineEdit* m_stock = nullptr;
    QWidget* m_errorBox = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_main = nullptr;
    QWidget* m_spinner = nullptr;
};
