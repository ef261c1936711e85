// The named control builders.
#include "app/common/widgets.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace orvex {

// Makes plain controls, each owned by its parent and named through objectName. Captions are read
// as UTF-8, names as Latin-1. A caption goes to Qt unchanged, so an ampersand in it would mark a
// shortcut key.
QPushButton* MakeButton(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* MakeLabel(QWidget* parent, const char* name, const char* caption) {
    auto* l = new QLabel(QString::fromUtf8(caption), parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

QFrame* MakeStrip(QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setFrameShape(QFrame::StyledPanel);
    // StyledPanel with Raised lets the current style draw the edge, where MakeLine uses a sunken
    // HLine.
    f->setFrameShadow(QFrame::Raised);
    return f;
}

QFrame* MakeLine(QWidget* parent, const char* name) {
    auto* line = new QFrame(parent);
    line->setObjectName(QString::fromLatin1(name));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace orvex
