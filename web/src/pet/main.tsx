import { mount } from "../shared/mount";
import "../stub/stub.css";
import { Pet } from "./Pet";

mount(Pet);
