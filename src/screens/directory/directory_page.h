#pragma once

#include "core/value_notifier.h"
#include "screens/directory/directory_records.h"
#include "screens/directory/directory_shell.h"

#include <QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class DirectoryCard;
class DirectoryDialog;

// What both register pages do alike: the shell with its list, the load with its spinner and its
// failure toast, the save of the register dialog with its checks, the asked delete and the
// toasts. Each page gives its texts and the steps that touch its own records.
class DirectoryPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToastMs = 3000;

    DirectoryShell* shell() const { return m_shell; }
    int loadCount() const { return m_loads; }

Q_SIGNALS:
    void deleteFinished();

protected:
    // The page's own messages.
    struct Messages {
        QString loadError;     // "Error al cargar clientes: "
        QString updated;       // "Cliente actualizado con éxito"
        QString duplicate;     // the tax id is registered already
        QString created;
        QString saveError;
        QString deleteDialog;  // object name of the question
        QString deleteTitle;
        QString deleted;
        QString deleteError;
    };
    DirectoryPage(const QString& objectName, const DirectoryShell::Texts& texts, const Messages& messages, QWidget* detail, QWidget* parent);
    QWidget* detail() const { return m_detail; }
    // Connects the shell and the record card to the page's steps, and reloads whenever the page
    // at `pageIndex` becomes the one shown.
    void wire(DirectoryCard* card, ValueNotifier<int>* activeIndexNotifier, int pageIndex);

    virtual void load() = 0;
    virtual void applyQuery(const QString& query) = 0;
    virtual void selectRow(int row) = 0;
    virtual void editSelected() = 0;
    virtual QCoro::Task<void> deleteSelected() = 0;
    virtual void openNew() = 0;

    // One load: `read` fetches (a throw keeps the list as it was and shows the load error), then
    // `show` fills the page.
    void runLoad(const std::function<void()>& read, const std::function<void()>& show);
    // The dialog's save: a form missing a required field and a known tax id (asked only for a
    // new record) are refused and keep the dialog open; a stored record closes it and reloads.
    void saveFrom(DirectoryDialog* dialog, bool complete, const std::function<void()>& saveEdited, const std::function<bool()>& known,
                  const std::function<void()>& saveNew);
    // Asks, then deletes the stored record (none: nothing is asked); `forget` drops the
    // selection, the detail goes back to the placeholder and the list reloads.
    QCoro::Task<void> deleteAsked(std::optional<qint64> storeId, QString nombre, std::function<void(qint64)> remove, std::function<void()> forget);

    void showToast(const QString& text, const QColor& background);
    void showError(const QString& prefix, const std::exception& e);

private:
    Messages m_messages;
    QWidget* m_detail;
    DirectoryShell* m_shell;
    int m_loads = 0;
};

// The register page of one kind of record: the loaded records, the search, the rows, the
// selection and the dialog to register or edit. `Same` tells whether two records are one.
template <typename T, typename Same>
class DirectoryPageOf : public DirectoryPage {
protected:
    using DirectoryPage::DirectoryPage;

    virtual std::vector<T> readRecords() = 0;
    virtual std::vector<size_t> filterRecords(const std::vector<T>& all, const QString& query) const = 0;
    virtual QString rifOf(const T& record) const = 0;
    // Fills the card with the record.
    virtual void showRecord(const T& record) = 0;
    // The register dialog: none given registers a new record.
    virtual void openDialog(const std::optional<T>& record) = 0;

    // Every record again; the selected one is taken from the fresh list when it is still there.
    void loadRecords()
    {
        runLoad([this] { m_records.reload(readRecords()); },
                [this] {
                    if (m_records.selected)
                        showRecord(*m_records.selected);
                    showRows();
                });
    }
    // The record on the card, its row highlighted and the detail instead of the placeholder.
    virtual void selectRecord(const T& record)
    {
        m_records.selected = record;
        showRecord(record);
        shell()->setDetailShown(true);
        showRows();
    }
    void showRows()
    {
        shell()->setRows(m_records.rows([this](const T& r) { return rifOf(r); }));
    }
    void load() override { loadRecords(); }
    void applyQuery(const QString& query) override
    {
        m_records.filtered = filterRecords(m_records.all, query);
        showRows();
    }
    void selectRow(int row) override
    {
        if (const T* record = m_records.atRow(row))
            selectRecord(*record);
    }
    void editSelected() override
    {
        if (m_records.selected)
            openDialog(m_records.selected);
    }
    void openNew() override { openDialog(std::nullopt); }

    DirectoryRecords<T, Same> m_records;
};
