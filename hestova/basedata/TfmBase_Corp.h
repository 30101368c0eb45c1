#pragma once

#include "PatternEditorWindow.h"

// The company name and tax number: the one row of registercorp, without grid, 添加 and 删除. The
// company name is the branch name: 修改 fills it with the logged-in branch, and a saved name goes
// into ini [登录] 分厂.
class TfmBase_Corp : public hestova::basedata::PatternEditorWindow {
    Q_OBJECT

public:
    explicit TfmBase_Corp(QWidget* owner = nullptr);

protected:
    void afterEdit() override;
    void afterSave() override;
    bool editStartsFirstRow() const override { return true; }
};
