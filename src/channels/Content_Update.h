#pragma once

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

class QGridLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QTextEdit;

// The update directories of a channel: the update list ("adir": what a hot
// update replaces) and the exclusion list ("skipdir": what stays on the old
// version inside it), each a ";"-separated list. 保存 has the service check
// the lists ("check_dirs"); when it finds them incomplete ("780") the dialog
// stays open, otherwise they are stored ("dirsetting").
//
//     Content_Update dialog({{"chid", mainChid}, {"adir", adir}, {"settable", "1"}, {"skipdir", skipdir}});
//     dialog.setCompact({2, 3, 4, 5, 8, 9, 10, 11, 12});   // the add-channel dialog's layout
//     if (dialog.exec() == QDialog::Accepted) { ... the lists were stored ... }
//
// The map's keys: "chid", "adir", "skipdir", "settable" ("0": the update list
// is read-only), and from the add-channel dialog "origdirs" / "origskipdirs"
// (the directories a small package's split-out resources need, shown in red
// below the form), "is_small" and "apk_path" (sent back with the check).
//
// The dialog is accepted only once the lists were stored; a failed check or
// save leaves it open with what the user typed.
class Content_Update : public QDialog
{
    Q_OBJECT

public:
    explicit Content_Update(QMap<QString, QString> map, QWidget* parent = nullptr);

    // Hides column 0 of the given grid rows (explanations) and shrinks the
    // dialog; the editors, their hints and the red lists stay.
    void setCompact(QList<int> rows);

    // The lists as they go to the service (entries joined by ";").
    QString updateList() const;
    QString exclusionList() const;

public slots:
    // 保存: the check, then the save.
    void check_foloders();
    // Stores the lists; true when the service took them.
    bool slot_save();

private:
    void buildForm();
    void appendRequiredLists();

    QMap<QString, QString> m_map;
    QPushButton* m_saveButton = nullptr;
    QScrollArea* m_scrollArea = nullptr;
    QGridLayout* m_grid = nullptr;
    QTextEdit* m_updateEdit = nullptr;    // textEdit_4
    QTextEdit* m_exclusionEdit = nullptr; // textEdit_3
};
