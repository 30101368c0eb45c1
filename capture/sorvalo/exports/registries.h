// The tasks switched on per device, one of each kind, and the images made for the host. When the
// library unloads, every task still registered is detached and every image still listed destroyed,
// so that nothing calls code that is gone.
#pragma once

#include "com/unknown.h"
#include "images/draw_images.h"
#include "tasks/flip_mirror_tasks.h"
#include "tasks/osd_task.h"
#include "tasks/raw_video_task.h"

#include <map>
#include <vector>

namespace sorvalo {

template <class Task>
using TaskMap = std::map<DXDevice, zv::com::ComPtr<Task>>;

struct Registries {
    TaskMap<CRawVideoSorvaloIspTask> rawVideo;
    TaskMap<COSDIspTask> osd;
    TaskMap<CFlipVideoIspTask> flip;
    TaskMap<CMirrorVideoIspTask> mirror;
    std::vector<CDrawImg*> images;

    ~Registries();
};

Registries& registries();

// The registered task, made and registered when there is none.
template <class Task>
Task& RegisteredTask(TaskMap<Task>& map, DXDevice device) {
    zv::com::ComPtr<Task>& task = map[device];
    if (!task)
        task = zv::com::ComPtr<Task>::share(new Task);
    return *task.get();
}

// Detaches the device's task and forgets it.
template <class Task>
void Unregister(TaskMap<Task>& map, typename TaskMap<Task>::iterator entry) {
    DXDetachIspTask(entry->first, entry->second->task());
    map.erase(entry);
}

} // namespace sorvalo
