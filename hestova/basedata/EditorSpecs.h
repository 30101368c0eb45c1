/*
 * Declares the constant descriptions from which the editor windows are built; the constructors
 * take one by reference, and as namespace-scope constants they outlive every window.
 */
#pragma once

#include "PatternEditorWindow.h"

// The descriptions of the base-data editors, one per window.
namespace hestova::basedata::specs {

extern const EditorSpec Base_XT;
extern const EditorSpec Base_DJ;
extern const EditorSpec Base_CMBZ;
extern const EditorSpec Base_RZ;
extern const EditorSpec Base_SF;
extern const EditorSpec Base_SGXZ;
extern const EditorSpec Base_YLPM;
extern const EditorSpec Base_YLLX;
extern const EditorSpec Base_MDD;
extern const EditorSpec Base_Siji;
extern const EditorSpec Base_Corp;
extern const EditorSpec SYS_Terminal;
// These two feed the price editors rather than the plain pattern.
extern const EditorSpec Base_SF_DJ;
extern const EditorSpec Base_SFRZ_Danjia;

} // namespace hestova::basedata::specs
