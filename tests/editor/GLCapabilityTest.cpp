/*
 * Checks how OpenGLNanoVGComponent reads the major number from an OpenGL version string. It also
 * checks how that number and a function-lookup callback decide whether the NanoVG back end can
 * run.
 */
#include "gl/OpenGLNanoVGComponent.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using trisep::OpenGLNanoVGComponent;

namespace
{
struct VersionCase
{
    const char* text;
    int major;
};

void PrintTo (const VersionCase& c, std::ostream* os)
{
    *os << '"' << (c.text != nullptr ? c.text : "(null)") << '"';
}

class GLVersion : public ::testing::TestWithParam<VersionCase>
{
};

TEST_P (GLVersion, ReadsTheMajorVersion)
{
    EXPECT_EQ (OpenGLNanoVGComponent::parseMajorVersion (GetParam().text), GetParam().major);
}

// The major number is the first integer in the text. A leading "OpenGL ES" is skipped, a bracketed
// second version is ignored, and two digits are read whole. Empty, non-numeric or null text gives
// 0.
INSTANTIATE_TEST_SUITE_P (
    Capability, GLVersion,
    ::testing::Values (VersionCase{"2.1 Mesa 22.3.6", 2},
                       VersionCase{"4.5 (Compatibility Profile) Mesa 22.3.6", 4},
                       VersionCase{"4.6.0 NVIDIA 535.129.03", 4},
                       VersionCase{"1.4 (2.1 Mesa 7.0.4)", 1},
                       VersionCase{"OpenGL ES 3.2 Mesa 22.3.6", 3}, VersionCase{"10.0", 10},
                       VersionCase{"", 0}, VersionCase{"garbage", 0}, VersionCase{nullptr, 0}));

// A lookup stub that reports every entry point as present.
bool allPresent (const char*)
{
    return true;
}

// With every function present, the version alone decides: major 2 and above pass, while 1 and a
// null string fail.
TEST (Capability, OpenGL2WithEveryEntryPointIsEnough)
{
    EXPECT_TRUE (OpenGLNanoVGComponent::canRunNanoVGBackEnd ("2.1 Mesa 22.3.6", allPresent));
    EXPECT_TRUE (OpenGLNanoVGComponent::canRunNanoVGBackEnd ("4.6 NVIDIA", allPresent));
    EXPECT_FALSE (OpenGLNanoVGComponent::canRunNanoVGBackEnd ("1.5 Generic", allPresent));
    EXPECT_FALSE (OpenGLNanoVGComponent::canRunNanoVGBackEnd (nullptr, allPresent));
}

TEST (Capability, OpenGL3OnlyEntryPointsAreNotRequired)
{
    const std::set<std::string> gl3Only{"glGetUniformBlockIndex", "glDeleteVertexArrays",
                                        "glGenVertexArrays",      "glBindVertexArray",
                                        "glBindBufferRange",      "glUniformBlockBinding"};
    const auto hasFunction = [&] (const char* name) { return gl3Only.count (name) == 0; };
    EXPECT_TRUE (OpenGLNanoVGComponent::canRunNanoVGBackEnd ("2.0 Old driver", hasFunction));
}

// Each required function is removed from the lookup in turn. Losing any single one must make the
// back end unsupported, even at version 2.1.
TEST (Capability, EachMissingEntryPointMakesItUnsupported)
{
    const auto& required = OpenGLNanoVGComponent::getRequiredFunctions();
    ASSERT_TRUE (required.contains ("glStencilOpSeparate"));
    ASSERT_TRUE (required.contains ("glVertexAttribPointer"));
    for (const auto& missing : required)
    {
        SCOPED_TRACE (missing);
        const auto hasFunction = [&] (const char* name) { return missing != name; };
        EXPECT_FALSE (OpenGLNanoVGComponent::canRunNanoVGBackEnd ("2.1 Mesa", hasFunction));
    }
}

} // namespace
