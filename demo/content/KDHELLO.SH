#!/bin/sh
# Started by a page button of "Ode to Joy": shows that outside programs run.
echo "Hello from the Keyfolio demo content set."
