#pragma once
// The synthesiser kinds an instrument can be, with their parameters (default and allowed
// range). Every kind also takes the mixer parameters of kindMixParams().

#include <string_view>
#include <vector>

namespace lv::music {

struct ParamInfo {
    const char* name;
    double defaultValue;
    double minValue;
    double maxValue;
};

struct KindInfo {
    const char* name;
    bool drum;  // plays hits (x X o r), not notes
    std::vector<ParamInfo> params;
};

// Mixer parameters every instrument has: level (dB), pan (-1..1), reverb and delay sends
// (0..1), duck (0..1, how deep the kick's sidechain pulls the instrument down) and
// sidechain (1 = this instrument's hits drive the sidechain).
const std::vector<ParamInfo>& kindMixParams();
const KindInfo* findKind(std::string_view name);
const std::vector<KindInfo>& allKinds();
// Parameters of the master bus.
const std::vector<ParamInfo>& masterParams();
// Looks a parameter up in a list; nullptr when absent.
const ParamInfo* findParam(const std::vector<ParamInfo>& list, std::string_view name);

}  // namespace lv::music
