#!/bin/sh
# Stands in for the ping program: never answers, so the run must give up and kill it.
exec sleep 30
