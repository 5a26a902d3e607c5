#pragma once

#include <QDialog>

// The track information dialog: the tags of the track last started.
class TInfoF : public QDialog {
    Q_OBJECT
public:
    TInfoF();
};

extern TInfoF *InfoF;
