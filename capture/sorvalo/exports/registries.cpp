#include "exports/registries.h"

namespace sorvalo {

namespace {

template <class Task>
void detachAll(TaskMap<Task>& map) {
    while (!map.empty())
        Unregister(map, map.begin());
}

} // namespace

Registries::~Registries() {
    detachAll(rawVideo);
    detachAll(osd);
    detachAll(flip);
    detachAll(mirror);
    for (CDrawImg* image : images)
        image->Destroy();
}

namespace {

// Made when the library loads, after the capture library it detaches from at unload.
Registries registered;

} // namespace

Registries& registries() {
    return registered;
}

} // namespace sorvalo
