#!/usr/bin/env bash
# Seeds: the generated scripts, each as it stands.
set -eu
cp "$1"/snx/*.snx "$2"/
