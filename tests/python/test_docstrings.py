"""Every public member of the module says what it is at the point of use: each class, method, property,
static method and module function has a docstring of its own beyond the signature the binding layer
writes, each overload its own text, each property its type first, and every argument of a signature is
named in its text. The module itself has no docstring."""
import inspect
import pydoc
import re
import unittest

import orvoengine as oe

OVERLOAD_LINE = re.compile(r"^\d+\. ")
PARAMETER = re.compile(r"[(,] (\w+): ")
# The operators the engine defines for its value types (the other dunder names are Python's own).
OPERATORS = ("__eq__", "__add__", "__iadd__", "__sub__", "__isub__", "__mul__", "__imul__", "__rmul__",
             "__truediv__", "__repr__")
# The list type of units is the binding layer's list, with its own list methods and operators; the engine
# puts its own overloads first (those that refuse anything but units), and those are the ones it documents.
ENGINE_LIST_OVERLOADS = {"UnitVector.__init__", "UnitVector.append", "UnitVector.insert", "UnitVector.extend"}
# What a property's docstring starts with: its type.
PROPERTY_TYPE = re.compile(r"^((list|tuple) of (\d+ )?\w+|callable|int|float|bool|str|(%s)( or None)?)[,.]"
                           % "|".join(name for name, value in vars(oe).items() if inspect.isclass(value)))


def overloads(doc):
    """(signature, text) of each overload the function's docstring lists, the text being what follows the
    signature ('' when nothing does)."""
    lines = (doc or "").splitlines()
    if len(lines) < 2 or lines[1] != "Overloaded function.":
        return [(lines[0] if lines else "", "\n".join(lines[1:]).strip())]
    found = []
    for line in lines[2:]:
        if OVERLOAD_LINE.match(line):
            found.append([line, []])
        elif found:
            found[-1][1].append(line)
    return [(signature, "\n".join(text).strip()) for signature, text in found]


def members():
    """(qualified name, object) of every public member: the module's classes and functions, and each class's
    own methods, properties, static methods and component attributes (with __init__ and the operators)."""
    for name, value in vars(oe).items():
        if name.startswith("__"):
            continue
        if inspect.isclass(value):
            yield name, value
            for key, member in vars(value).items():
                if key.startswith("__") and key != "__init__" and (key not in OPERATORS or name == "UnitVector"):
                    continue
                if type(member).__name__ == "wrapper_descriptor":
                    continue  # a class without constructor: Python's own __init__ stands in
                yield name + "." + key, member
        elif callable(value):
            yield name, value


class DocstringTest(unittest.TestCase):
    def test_the_module_has_no_docstring(self):
        self.assertFalse(oe.__doc__)

    def test_every_member_has_a_docstring_of_its_own(self):
        missing, checked = [], 0
        for name, member in members():
            checked += 1
            if inspect.isclass(member) or isinstance(member, property) or inspect.isgetsetdescriptor(member):
                if not (member.__doc__ or "").strip():
                    missing.append(name)
                continue
            function = member.__func__ if isinstance(member, staticmethod) else member
            found = overloads(function.__doc__)
            if name in ENGINE_LIST_OVERLOADS:
                found = found[:1]
            missing += ["%s: %s" % (name, signature) for signature, text in found if not text]
        self.assertEqual(missing, [], "these members have no docstring beyond their signature")
        self.assertGreater(checked, 300)

    def test_properties_say_their_type_first_and_whether_they_are_read_only(self):
        wrong = []
        for name, member in members():
            if not isinstance(member, property):
                continue
            doc = member.__doc__ or ""
            if not PROPERTY_TYPE.match(doc):
                wrong.append("%s: no type first in %r" % (name, doc))
            if ("read-only" in doc.split(". ")[0]) != (member.fset is None):
                wrong.append("%s: %s, but %r" % (name, "no setter" if member.fset is None else "a setter", doc))
        self.assertEqual(wrong, [], "\n".join(wrong))

    def test_every_argument_is_named_in_its_text(self):
        # An overload whose text begins with "As ..." may leave the arguments described in an earlier
        # overload (or in the function it names) to it.
        unnamed = []
        for name, member in members():
            if inspect.isclass(member) or isinstance(member, property) or inspect.isgetsetdescriptor(member):
                continue
            function = member.__func__ if isinstance(member, staticmethod) else member
            found = overloads(function.__doc__)
            if name in ENGINE_LIST_OVERLOADS:
                found = found[:1]
            described = ""
            for signature, text in found:
                for parameter in PARAMETER.findall(signature):
                    if parameter == "self" or re.search(r"\b%s\b" % parameter, text):
                        continue
                    if text.startswith("As ") and re.search(r"\b%s\b" % parameter, described):
                        continue
                    if text.startswith("As ") and not parameter.startswith("arg"):
                        continue  # a keyword argument of the function the text names
                    unnamed.append("%s: %s in %s" % (name, parameter, signature))
                described += text
        self.assertEqual(unnamed, [], "\n".join(unnamed))

    def test_texts_read_as_prose(self):
        # A ": " or "->" in a text would read as a type annotation to whoever scans the signatures.
        annotated = []
        for name, member in members():
            plain = inspect.isclass(member) or isinstance(member, property) or inspect.isgetsetdescriptor(member)
            docs = [member.__doc__] if plain else [
                text for _, text in overloads(getattr(member, "__func__", member).__doc__)]
            annotated += ["%s: %s" % (name, line) for doc in docs for line in (doc or "").splitlines()
                          if ": " in line or "->" in line]
        self.assertEqual(annotated, [])

    def test_help_says_which_list_holds_the_durations(self):
        text = pydoc.render_doc(oe.AnimatedUnitAsset, renderer=pydoc.plaintext)
        self.assertRegex(text, r"animDurations holds each animation's duration in seconds")
        self.assertRegex(text, r"animDurations\n \|\s+list of float, seconds\.")


if __name__ == "__main__":
    unittest.main()
