// Opens the built module the way a host's scanner does, through its exported entry points and the VST3 factory,
// and checks what the factory tells about the plug-in.

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <pluginterfaces/base/ipluginbase.h>

#ifndef PULSEWRIGHT_VST3_PATH
#error "PULSEWRIGHT_VST3_PATH must name the built bundle"
#endif

namespace
{
using ModuleEntryFunction = bool (*) (void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*)();

// Points to the Linux x86-64 shared object inside the bundle, the binary a scanner opens.
juce::String binaryPath()
{
    return juce::String (PULSEWRIGHT_VST3_PATH) + "/Contents/x86_64-linux/Pulsewright.so";
}
} // namespace

TEST (Vst3Module, ExportsTheLinuxEntryPointsAndAFactoryOfTwoPulsewrightClassesByNolk)
{
    juce::DynamicLibrary module;
    ASSERT_TRUE (module.open (binaryPath())) << binaryPath();

    // The symbols are cast to the entry signatures declared above. A missing symbol yields null,
    // which is checked before any call.
    auto moduleEntry = reinterpret_cast<ModuleEntryFunction> (module.getFunction ("ModuleEntry"));
    auto moduleExit = reinterpret_cast<ModuleExitFunction> (module.getFunction ("ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryFunction> (module.getFunction ("GetPluginFactory"));
    ASSERT_NE (moduleEntry, nullptr);
    ASSERT_NE (moduleExit, nullptr);
    ASSERT_NE (getFactory, nullptr);
    EXPECT_EQ (module.getFunction ("InitDll"), nullptr) << "the Windows entry points do not exist on Linux";

    // ModuleEntry takes the library's native handle and must succeed before GetPluginFactory is
    // called. ModuleExit at the end pairs with it.
    ASSERT_TRUE (moduleEntry (module.getNativeHandle()));
    auto* factory = getFactory();
    ASSERT_NE (factory, nullptr);

    Steinberg::PFactoryInfo factoryInfo;
    ASSERT_EQ (factory->getFactoryInfo (&factoryInfo), Steinberg::kResultOk);
    EXPECT_STREQ (factoryInfo.vendor, "Nolk");
    ASSERT_EQ (factory->countClasses(), 2);

    // queryInterface hands back its own reference in factory2, so it is released separately from
    // factory.
    Steinberg::IPluginFactory2* factory2 = nullptr;
    ASSERT_EQ (factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2)),
               Steinberg::kResultOk);

    const char* const categories[] = {"Audio Module Class", "Component Controller Class"};

    // Index 0 must be the audio processor class and index 1 the controller, matching the
    // categories array.
    for (Steinberg::int32 index = 0; index < 2; ++index)
    {
        SCOPED_TRACE (index);
        Steinberg::PClassInfo2 info;
        ASSERT_EQ (factory2->getClassInfo2 (index, &info), Steinberg::kResultOk);
        EXPECT_STREQ (info.category, categories[index]);
        EXPECT_STREQ (info.name, "Pulsewright");
        EXPECT_EQ (info.cardinality, Steinberg::PClassInfo::kManyInstances);
        EXPECT_EQ (info.classFlags, 2u) << "simple mode supported";
        EXPECT_STREQ (info.subCategories, "Instrument|Synth");
        EXPECT_STREQ (info.vendor, "Nolk");
        EXPECT_STREQ (info.version, "0.3.3");
        // The SDK that Debian's JUCE 7.0.5 bundles.
        EXPECT_STREQ (info.sdkVersion, "VST 3.7.2");
    }

    // Both references are released before ModuleExit, so the module is not exited while its
    // objects are still held.
    factory2->release();
    factory->release();
    EXPECT_TRUE (moduleExit());
}
