#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

class QCheckBox;
class QPushButton;
class QScrollArea;
class TitleBar;

// The multi-select picker of the iOS dialogs: one check box per item, three
// to a row. "确定" hands the ticked items back joined by "+", or "全部" when
// every item is ticked; the caller reads selectedText after Accepted.
class edit_check_button : public QDialog
{
    Q_OBJECT

public:
    // `current` ticks its items: "全部" or an empty text ticks them all,
    // otherwise the items that equal a "+"-separated part exactly.
    edit_check_button(const QString& title, const QStringList& items, const QString& current,
                      QWidget* parent = nullptr);
    ~edit_check_button() override;

    QList<QCheckBox*> checkBoxes() const { return m_boxes; }

    // Whether `item` starts ticked for `current`.
    static bool initiallyTicked(const QString& item, const QString& current);
    // The result for the ticked items (in item order) out of `itemCount`.
    static QString choiceText(const QStringList& ticked, int itemCount);

    QString selectedText;

public slots:
    void slot_all();
    void slot_ok();
    void slot_cannel();

private:
    QStringList m_items;
    QList<QCheckBox*> m_boxes;
    TitleBar* m_titleBar = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QPushButton* pushButton_cannel = nullptr;
    QPushButton* pushButton_all = nullptr;
    QPushButton* pushButton_ok = nullptr;
};
