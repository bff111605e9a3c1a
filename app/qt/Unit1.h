// The main window: an edit area for the range list and one button that writes the range file.
#pragma once

#include "TMemo.h"
#include "TSpeedButton.h"

#include <QWidget>

class TForm1 : public QWidget {
public:
    explicit TForm1(QWidget* parent = nullptr);

    TMemo* Memo1;
    TSpeedButton* SpeedButton1;

    void SpeedButton1Click(QObject* Sender);
};
