#pragma once

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

// The widgets of a dialog's form through which a chosen package goes up: the
// button that chooses it, the line that names it (and the OBB's, where the
// form has one), the bar in its table row, the state line and the save button.
struct UploadFormWidgets {
    QPushButton* fileButton = nullptr;
    QLineEdit* fileName = nullptr;
    QLineEdit* obbName = nullptr;
    QProgressBar* progressBar = nullptr;
    QTableWidget* table = nullptr;
    int progressRow = 0;
    QLabel* state = nullptr;
    QPushButton* save = nullptr;
};
