/*
 * Constructs the ten pattern editors; each constructor only passes its own description to
 * PatternEditorWindow, which builds the whole window, so an editor's fields, grid and rules are
 * changed in its EditorSpec, not here.
 */
#include "PatternEditors.h"

#include "EditorSpecs.h"

// The spec is a namespace-scope constant, so the reference the base receives stays valid.
TfmBase_XT::TfmBase_XT(QWidget* owner) : PatternEditorWindow(owner, hestova::basedata::specs::Base_XT) {}
TfmBase_DJ::TfmBase_DJ(QWidget* owner) : PatternEditorWindow(owner, hestova::basedata::specs::Base_DJ) {}
TfmBase_CMBZ::TfmBase_CMBZ(QWidget* owner)
    : PatternEditorWindow(owner, hestova::basedata::specs::Base_CMBZ) {}
TfmBase_RZ::TfmBase_RZ(QWidget* owner) : PatternEditorWindow(owner, hestova::basedata::specs::Base_RZ) {}
TfmBase_SF::TfmBase_SF(QWidget* owner) : PatternEditorWindow(owner, hestova::basedata::specs::Base_SF) {}
TfmBase_SGXZ::TfmBase_SGXZ(QWidget* owner)
    : PatternEditorWindow(owner, hestova::basedata::specs::Base_SGXZ) {}
TfmBase_YLPM::TfmBase_YLPM(QWidget* owner)
    : PatternEditorWindow(owner, hestova::basedata::specs::Base_YLPM) {}
TfmBase_YLLX::TfmBase_YLLX(QWidget* owner)
    : PatternEditorWindow(owner, hestova::basedata::specs::Base_YLLX) {}
TfmBase_MDD::TfmBase_MDD(QWidget* owner) : PatternEditorWindow(owner, hestova::basedata::specs::Base_MDD) {}
TfmBase_Siji::TfmBase_Siji(QWidget* owner)
    : PatternEditorWindow(owner, hestova::basedata::specs::Base_Siji) {}
