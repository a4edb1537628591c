#pragma once

#include <QDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QModelIndex>
#include <QSet>
#include <QString>
#include <QStringList>

class QLayout;
class QStandardItemModel;
class QTableView;
class ServiceReply;
class mywidget;

// Channel merging: the account's merges (a main channel and the channels
// merged into it) in a table with edit and delete buttons, and a form that
// picks a main channel and the channels to merge from the lists the merge
// script offers. The QDialog itself is never shown; its window is the pop-up
// of its `mywidget` kit.
//
//     const QJsonArray merges = combin_channel::getMergeList(mainChid);
//     combin_channel dialog(merges, mainChid);
//     dialog.run();         // builds the layout, wires the kit and runs it
//
// Only channels that the service offered are saved: a name typed into a
// field is looked up in the service's lists before it is sent.
class combin_channel : public QDialog
{
    Q_OBJECT

public:
    combin_channel(QJsonArray merges, QString chid, QWidget* parent = nullptr);
    ~combin_channel() override;

    // "get_mergelist": the account's merges; empty after a failure (shown).
    static QJsonArray getMergeList(const QString& chid);
    // The names of the marked cells of a pick model, row by row, left before
    // right, joined by "+".
    static QString joinMarked(QStandardItemModel* model);

    // Fills the merge table and lays the form out; returns the form's layout.
    QLayout* buildLayout();
    // Builds the layout, puts it in the kit (title "合并渠道", 800 × 550) and
    // connects the kit's buttons and fields; run() does it and runs the kit.
    void prepare();
    int run();

    mywidget* kit() const { return m_kit; }
    QTableView* mergeView() const { return m_mergeView; }
    QStandardItemModel* mergeModel() const { return m_mergeModel; }
    // The pick pop-up while it is open (for tests), else null.
    mywidget* pickPopup() const { return m_pickPopup; }
    QTableView* pickView() const { return m_pickView; }

public slots:
    void slot_view(QModelIndex index);
    void slot_tooltip(QModelIndex index);
    void slot_view_3(QModelIndex index);
    void slot_button1();
    void slot_button2();
    void slot_button3();
    void slot_channel1_cannel();
    void slot_channel1_ok();
    void slot_channel2_cannel();
    void slot_channel2_ok();
    void slot_channel3_cannel();
    void slot_channel3_ok();
    void slot_edit_change(QString text);
    void slot_edit1_change(QString text);

private:
    enum class PickLayout { MainChannel, Others };

    // Posts an action of the merge script; shows a failure and returns false.
    static bool post(const QMap<QString, QString>& map, const QString& tag, ServiceReply* reply);
    void fillMergeTable();
    void reloadMerges();
    QLayout* buildPickList(const QStringList& names, const QString& mode, QStandardItemModel* model,
                           const QStringList& premarked);
    void openPick(const QStringList& names, const QString& delegateMode, QStandardItemModel* model,
                  const QStringList& premarked, PickLayout layout, const char* cancelSlot, const char* okSlot);
    void closePick();
    // The candidates for a main channel ("get_mergeto"); false after a failure (shown).
    bool fetchMainChannels(bool showFailure);
    // The channels that may be merged into `main` and those it holds now.
    bool fetchMergeChannels(const QString& main, QStringList* candidates, QStringList* held, bool showFailure);
    // The main channel and the "+"-joined channels to save, checked against
    // what the service offers; empty main after a refusal (shown).
    bool validated(const QString& main, const QString& members, QString* joined);
    // Sends "save_merge_check"; true when saved.
    bool save(const QString& main, const QString& members, const QString& tag);

    QString m_chid;
    QJsonArray m_merges;
    mywidget* m_kit = nullptr;
    QStandardItemModel* m_mergeModel = nullptr;
    QTableView* m_mergeView = nullptr;
    QStandardItemModel* m_mainPick = nullptr;
    QStandardItemModel* m_mergePick = nullptr;
    QStandardItemModel* m_editPick = nullptr;
    QMap<int, QString> m_mergeIds;          // by row of the merge table
    QMap<QString, QString> m_mergePackages; // main channel -> package, from the merge list
    QMap<QString, QString> m_mainPackages;  // candidate main channel -> package, from "get_mergeto"
    QMap<QString, QStringList> m_offered;   // main channel -> channels offered to merge into it
    QString m_editedMain;
    QString m_pickMode;
    QStringList m_pickNames;
    mywidget* m_pickPopup = nullptr;
    QTableView* m_pickView = nullptr;
    QLayout* m_layout = nullptr;
};
