#pragma once

#include <QWidget>

class QLabel;
class QMovie;
class QPushButton;

// The integration check page: runs the checkers over APK, AAB and IPA files.
// This holds what the main window needs (set-up and the check-rule question
// made each time the page is opened); the checks themselves, their thread
// and the rule download come with the SDK integration.
class CheckSDK : public QWidget
{
    Q_OBJECT

public:
    explicit CheckSDK(QWidget* parent = nullptr);

    // Stores the level and builds the page's chrome; sends nothing.
    void init(int lvl);
    // Asks whether there are other check rules ("customsdk", "Get_CheckRule")
    // and shows the outcome on the page.
    void updateCheckRule();

private:
    int m_lvl = 0;
    QPushButton* m_fileButton = nullptr;
    QPushButton* m_batchButton = nullptr;
    QLabel* m_ruleState = nullptr;
    QLabel* m_ruleLoader = nullptr;
    QMovie* m_loaderMovie = nullptr;
};
