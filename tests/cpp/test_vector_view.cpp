// Live-view vector properties (python/VectorView.h) on a small owner class
// registered in an embedded module.
#include "python/BindValues.h"
#include "python/VectorView.h"

#include <gtest/gtest.h>
#include <pybind11/embed.h>

#include <memory>

namespace {

// Counts its live instances in alive, so tests can see when Python lets go of an owner. Copying is
// deleted.
struct ViewOwner {
    static int alive;
    glm::vec2 size{1.0f, 2.0f};
    glm::ivec4 rect{10, 20, 30, 40};
    ViewOwner() { ++alive; }
    ViewOwner(const ViewOwner&) = delete;
    virtual ~ViewOwner() { --alive; }
};
int ViewOwner::alive = 0;

// Adds nothing of its own. It exists to bind a view of a field declared on the base class.
struct DerivedOwner : ViewOwner {};

// The vector classes are process-wide types, made once: registering them
// again only adds them to this module.
template <typename V>
void ensureVector(py::module_& m, const char* name) {
    // Both vector types are bound through this helper before the owner classes.
    bindVector<V>(m, name);
}

} // namespace

// Imported into each test's scope by SetUp.
PYBIND11_EMBEDDED_MODULE(orvo_view_fixture, m) {
    ensureVector<glm::vec2>(m, "Vec2");
    ensureVector<glm::ivec4>(m, "iVec4");

    // Owners are held by shared_ptr.
    py::class_<ViewOwner, std::shared_ptr<ViewOwner>> owner(m, "Owner");
    owner.def(py::init<>());
    defVectorView(owner, "size", &ViewOwner::size);
    defVectorView(owner, "rect", &ViewOwner::rect);

    py::class_<DerivedOwner, ViewOwner, std::shared_ptr<DerivedOwner>> derived(m, "Derived");
    derived.def(py::init<>());
    // A member pointer to the base class, bound on the derived class.
    defVectorView(derived, "baseSize", &ViewOwner::size);
}

namespace {

class VectorViewTest : public ::testing::Test {
protected:
    // Each test gets a fresh dict, so names bound by one test do not carry over to the next.
    void SetUp() override {
        scope = py::dict();
        py::exec("import gc\nfrom orvo_view_fixture import *\n", scope);
    }
    void run(const char* code) { py::exec(code, scope); }
    // Casts the Python object to a C++ reference, so a test reads the field directly.
    ViewOwner& owner(const char* name = "o") { return scope[name].cast<ViewOwner&>(); }

    py::dict scope;
};

} // namespace

TEST_F(VectorViewTest, ComponentWritesReachTheOwner) {
    run("o = Owner()\nv = o.size\nv.x = 300.0\nr = o.rect\nr.w = -5\n");
    EXPECT_EQ(owner().size, glm::vec2(300.0f, 2.0f));
    EXPECT_EQ(owner().rect, glm::ivec4(10, 20, 30, -5));
    // A read through a fresh property access sees the write too.
    run("assert o.size.x == 300.0 and o.rect.w == -5");
}

TEST_F(VectorViewTest, EngineWritesAreSeenByTheView) {
    run("o = Owner()\nv = o.size\n");
    owner().size = glm::vec2(-1.5f, 4.0f);
    run("assert (v.x, v.y) == (-1.5, 4.0), repr(v)");
}

TEST_F(VectorViewTest, InPlaceOperatorsChangeTheOwner) {
    // v += and v *= return the view itself, hence `v is same`. size becomes ((1 + 1) * 2, (2 + 1)
    // * 2) = (4, 6). rect becomes (10, 20, 30, 40) - (1, 2, 3, 4) = (9, 18, 27, 36).
    run("o = Owner()\nv = o.size\nsame = v\nv += Vec2(1, 1)\nv *= 2\nassert v is same\n"
        "r = o.rect\nr -= iVec4(1, 2, 3, 4)\n");
    EXPECT_EQ(owner().size, glm::vec2(4.0f, 6.0f));
    EXPECT_EQ(owner().rect, glm::ivec4(9, 18, 27, 36));
    // Plain operators make new vectors and leave the owner alone.
    run("w = o.size + Vec2(1, 1)\nw.x = 0\nassert type(w) is Vec2\n");
    EXPECT_EQ(owner().size, glm::vec2(4.0f, 6.0f));
}

TEST_F(VectorViewTest, AssignmentCopiesTheVectorIn) {
    // Changing w after the assignment must leave the field at (7, 8).
    run("o = Owner()\nv = o.size\nw = Vec2(7, 8)\no.size = w\nw.x = 0\n");
    EXPECT_EQ(owner().size, glm::vec2(7.0f, 8.0f));
    // The existing view follows the field; the assigned vector stays separate.
    run("assert (v.x, v.y) == (7.0, 8.0)\nassert w.x == 0.0\n");
}

TEST_F(VectorViewTest, WrongValuesAreRefusedAndLeaveTheField) {
    run("o = Owner()\n");
    // These cover a wrong vector type, a tuple, None, a float into an int component and a string
    // into a component.
    const char* refused[] = {"o.size = iVec4(1, 2, 3, 4)", "o.size = (1, 2)", "o.size = None",
                             "o.rect = Vec2(1, 2)",        "o.size.x = 'a'",  "o.rect.x = 1.5"};
    for (const char* statement : refused) {
        SCOPED_TRACE(statement);
        py::dict locals;
        locals["statement"] = statement;
        // Each statement must raise TypeError. If it is accepted, the AssertionError raised
        // instead escapes and fails the exec.
        py::exec("try:\n    exec(statement)\n    raise AssertionError('accepted')\nexcept TypeError:\n    pass\n",
                 scope, locals);
    }
    EXPECT_EQ(owner().size, glm::vec2(1.0f, 2.0f));
    EXPECT_EQ(owner().rect, glm::ivec4(10, 20, 30, 40));
    // The property cannot be deleted.
    run("try:\n    del o.size\n    raise AssertionError('deleted')\nexcept AttributeError:\n    pass\n");
}

TEST_F(VectorViewTest, ViewKeepsTheOwnerAlive) {
    // Counts are measured against the value at the start, not against zero.
    const int before = ViewOwner::alive;
    run("o = Owner()\nv = o.size\nr = o.rect\ndel o\ngc.collect()\n");
    // Both views still hold the owner after its name is gone.
    EXPECT_EQ(ViewOwner::alive, before + 1);
    run("v.x = 9\nassert v.x == 9.0\ndel v\ngc.collect()\n");
    EXPECT_EQ(ViewOwner::alive, before + 1); // still held by r
    run("del r\ngc.collect()\n");
    EXPECT_EQ(ViewOwner::alive, before);
}

TEST_F(VectorViewTest, CopiesOfTheViewAreIndependent) {
    // The copy is built from the components, so it shares nothing with the field.
    run("o = Owner()\nv = o.size\nc = Vec2(v.x, v.y)\nc.x = 42\n");
    EXPECT_EQ(owner().size, glm::vec2(1.0f, 2.0f));
}

TEST_F(VectorViewTest, FieldOfABaseClass) {
    run("d = Derived()\nd.baseSize.y = 5\nd.size.x = 6\n");
    EXPECT_EQ(owner("d").size, glm::vec2(6.0f, 5.0f));
    // The view of the base field must stay writable after d2 is deleted and collected.
    run("d2 = Derived()\nv = d2.baseSize\ndel d2\ngc.collect()\nv.x = 1\n");
}
