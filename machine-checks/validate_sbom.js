// SPDX-FileCopyrightText: 2026 The greeter authors
// SPDX-License-Identifier: MIT

// Reads a CycloneDX JSON bill of materials against the schema of its
// version, offline, with the CycloneDX library's strict validator: prints
// each error and exits 1, or exits 0. NODE_PATH names where the library is
// installed (setup/provision.sh, from setup/npm/package-lock.json).
//
// Usage: node validate_sbom.js FILE
'use strict'

const fs = require('node:fs')
const { Validation } = require('@cyclonedx/cyclonedx-library')

const text = fs.readFileSync(process.argv[2], 'utf8')
const version = JSON.parse(text).specVersion
// A version that the library has no schema of is refused by the validator.
new Validation.JsonStrictValidator(version).validate(text).then(
  (errors) => {
    if (errors === null) {
      console.log(`valid against the schema of CycloneDX ${version}`)
      return
    }
    console.error(JSON.stringify(errors, null, 2))
    process.exitCode = 1
  },
  (error) => {
    console.error(`the validator could not run: ${error}`)
    process.exitCode = 1
  }
)
