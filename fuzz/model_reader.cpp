// The model reader on a map, a pbt and a val file: the input holds the three texts in
// this order, separated by lines "####"; a text that is not there leaves its file
// missing. A model read without error is then asked for every state it holds.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "ecta/values/Exceptions.h"
#include "model/ModelReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string paths[3] = {fuzzsupport::scratchFile("m.map"), fuzzsupport::scratchFile("m.pbt"),
                                         fuzzsupport::scratchFile("m.val")};
    constexpr std::string_view separator = "\n####\n";
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    bool more = true;
    for (const std::string& path : paths) {
        if (!more) {
            std::remove(path.c_str());
            continue;
        }
        const std::size_t end = rest.find(separator);
        fuzzsupport::writeFile(path, rest.substr(0, end));
        more = end != std::string_view::npos;
        if (more)
            rest.remove_prefix(end + separator.size());
    }
    try {
        ModelReader reader;
        std::unique_ptr<Model> model(reader.read("m", paths[0], paths[1], paths[2]));
        for (int position = 0; position < model->getCount(); ++position) {
            const std::vector<int> coords = model->coordsAt(position);
            if (coords.size() == model->getDims().size() && model->getState(coords) == nullptr)
                __builtin_trap();  // a state that was read cannot be found
        }
    } catch (const ExceptionBase&) {
    }
    return 0;
}
