// The object model's lookups and map creation.
#include "host/object.h"

namespace host {

VertexMap *Object::findMap(uint32_t type, const std::string &name)
{
    for (VertexMap &map : maps)
        if (map.type == type && map.name == name)
            return &map;
    return nullptr;
}

const VertexMap *Object::findMap(uint32_t type, const std::string &name) const
{
    for (const VertexMap &map : maps)
        if (map.type == type && map.name == name)
            return &map;
    return nullptr;
}

VertexMap &Object::addMap(uint32_t type, const std::string &name, int dimension)
{
    VertexMap map;
    map.type = type;
    map.name = name;
    map.dimension = dimension;
    map.values.assign(pointCount() * static_cast<std::size_t>(dimension > 0 ? dimension : 0), 0.0f);
    map.present.assign(pointCount(), 0);
    maps.push_back(std::move(map));
    return maps.back();
}

int Object::layerIndex(int number) const
{
    for (std::size_t i = 0; i < layers.size(); ++i)
        if (layers[i].number == number)
            return static_cast<int>(i);
    return -1;
}

} // namespace host
