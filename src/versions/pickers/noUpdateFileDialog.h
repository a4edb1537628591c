#pragma once

#include <QDialog>

class QScrollArea;
class QWidget;

// Shows the full list of files that a version never updates
// (g_excludedFileList), two to a row; the settings editor shows it only
// shortened. No choice and no result: the title bar's close button leaves it.
class noUpdateFileDialog : public QDialog
{
    Q_OBJECT

public:
    explicit noUpdateFileDialog(QWidget* parent = nullptr);

private:
    void setupForm();
    void buildLabels();

    struct Form {
        QScrollArea* scrollArea = nullptr;
        QWidget* scrollAreaWidgetContents = nullptr;
    };
    Form ui;
};
