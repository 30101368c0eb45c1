/*
 * Declares ten window classes that differ only in the description their constructor hands to
 * PatternEditorWindow. Q_OBJECT gives each its own meta-object, so each reports its own class name
 * at run time.
 */
#pragma once

#include "PatternEditorWindow.h"

// The ten lookup-table editors of the pattern; each is its description (EditorSpecs.cpp).

class TfmBase_XT : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    // Explicit keeps a widget pointer from converting silently into a new editor; with the default
    // null owner the editor is a top-level window.
    explicit TfmBase_XT(QWidget* owner = nullptr);
};

class TfmBase_DJ : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_DJ(QWidget* owner = nullptr);
};

class TfmBase_CMBZ : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_CMBZ(QWidget* owner = nullptr);
};

class TfmBase_RZ : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_RZ(QWidget* owner = nullptr);
};

class TfmBase_SF : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_SF(QWidget* owner = nullptr);
};

class TfmBase_SGXZ : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_SGXZ(QWidget* owner = nullptr);
};

class TfmBase_YLPM : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_YLPM(QWidget* owner = nullptr);
};

class TfmBase_YLLX : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_YLLX(QWidget* owner = nullptr);
};

class TfmBase_MDD : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_MDD(QWidget* owner = nullptr);
};

// Adding an editor of the pattern takes a class here, its constructor and a new EditorSpec.
class TfmBase_Siji : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_Siji(QWidget* owner = nullptr);
};
