"""Builds the extension with the tree's CMake build and puts it into the package with the
libraries and data files it needs (HL_PYTHON_BUNDLE), so that the installed package stands on
its own."""
import os
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = os.path.abspath(os.path.join(self.build_temp, "cmake"))
        staging = os.path.abspath(os.path.join(self.build_temp, "staging"))
        subprocess.check_call(["cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
                               "-DHL_BENCHMARKS=OFF", "-DHL_BUILD_TREE_DATA=OFF", "-DHL_PYTHON_BUNDLE=ON",
                               f"-DPython_EXECUTABLE={sys.executable}"])
        subprocess.check_call(["cmake", "--build", build, "--target", "_harborlark", "-j", os.environ.get("HL_JOBS", str(os.cpu_count() or 1))])
        subprocess.check_call(["cmake", "--install", build, "--component", "python_bundle", "--prefix", staging])
        package = os.path.dirname(os.path.abspath(self.get_ext_fullpath(ext.name)))
        self.copy_tree(os.path.join(staging, "harborlark"), package, preserve_symlinks=True)


setup(packages=["harborlark"], ext_modules=[Extension("harborlark._harborlark", sources=[])],
      cmdclass={"build_ext": CMakeBuild})
