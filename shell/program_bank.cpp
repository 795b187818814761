#include "shell/program_bank.h"

namespace ambrix {

namespace {

struct FactoryProgram {
    const char* name;
    float values[kNumParams];
};

// Factory programs, values in ParamIndex order: Oversmpl, Amp, Mod, Mic, Clip,
// Drive, Level, Low, High, SpkSim, Channels, Enable. All run at 1x, Triode
// clipping, speaker simulation on, one channel, processing enabled.
constexpr FactoryProgram kFactoryPrograms[kNumPrograms] = {
    {"Default",           {0, 1.0f, 1.0f, 0.0f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 1}},
    {"California Lead",   {0, 0.0f, 0.5f, 0.5f, 1, 1.0f, 0.5f, 0.8f, 0.7f, 1, 0, 1}},
    {"California Rhythm", {0, 0.0f, 0.5f, 0.5f, 1, 0.8f, 0.4f, 1.0f, 0.8f, 1, 0, 1}},
    {"British Lead",      {0, 0.5f, 0.5f, 0.5f, 1, 0.5f, 0.5f, 1.0f, 0.7f, 1, 0, 1}},
    {"British Rhythm",    {0, 0.5f, 0.5f, 0.5f, 1, 0.0f, 0.4f, 1.0f, 0.7f, 1, 0, 1}},
    {"Tweed Lead",        {0, 1.0f, 0.5f, 0.5f, 1, 0.3f, 0.5f, 1.0f, 0.8f, 1, 0, 1}},
    {"Tweed Rhythm",      {0, 1.0f, 0.5f, 0.5f, 1, 0.4f, 0.5f, 1.0f, 0.9f, 1, 0, 1}},
    {"Bassman",           {0, 1.0f, 1.0f, 1.0f, 1, 0.5f, 0.7f, 0.6f, 0.7f, 1, 0, 1}},
    {"Plexi",             {0, 0.5f, 0.5f, 0.5f, 1, 0.3f, 0.5f, 0.6f, 0.7f, 1, 0, 1}},
    {"Boogie",            {0, 0.0f, 0.0f, 0.0f, 1, 0.5f, 0.5f, 0.6f, 0.7f, 1, 0, 1}},
    {"Bluesbreaker",      {0, 0.5f, 1.0f, 1.0f, 1, 0.5f, 0.4f, 1.0f, 0.8f, 1, 0, 1}},
    {"Init",              {0, 1.0f, 1.0f, 0.0f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 1}},
    {"Init",              {0, 1.0f, 1.0f, 0.0f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 1}},
    {"Init",              {0, 1.0f, 1.0f, 0.0f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 1}},
    {"Init",              {0, 1.0f, 1.0f, 0.0f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 1}},
    {"Init",              {0, 1.0f, 1.0f, 0.0f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 1, 0, 1}},
};

struct Bank {
    ProgramRecord records[kNumPrograms];
};

constexpr Bank makeFactoryBank() {
    Bank bank{};
    for (int p = 0; p < kNumPrograms; ++p) {
        const char* name = kFactoryPrograms[p].name;
        int n = 0;
        for (; n < vst::kMaxProgNameLen && name[n] != 0; ++n) bank.records[p].name[n] = name[n];
        bank.records[p].name[n] = 0;
        for (int i = 0; i < kNumParams; ++i) bank.records[p].values[i] = kFactoryPrograms[p].values[i];
    }
    return bank;
}

constexpr Bank kFactoryBank = makeFactoryBank();

}  // namespace

// Constant-initialised: filled before any code of the library runs, so an
// instance made during another library's static construction still sees it.
ProgramRecord programBank[kNumPrograms] = {
    kFactoryBank.records[0],  kFactoryBank.records[1],  kFactoryBank.records[2],
    kFactoryBank.records[3],  kFactoryBank.records[4],  kFactoryBank.records[5],
    kFactoryBank.records[6],  kFactoryBank.records[7],  kFactoryBank.records[8],
    kFactoryBank.records[9],  kFactoryBank.records[10], kFactoryBank.records[11],
    kFactoryBank.records[12], kFactoryBank.records[13], kFactoryBank.records[14],
    kFactoryBank.records[15],
};

}  // namespace ambrix
